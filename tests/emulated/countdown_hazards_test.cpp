// The countdown's signal handler interrupting the host's own progress lines: every line stays whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "attached_pen.h"
#include "profiling_timer_guard.h"

using namespace std::chrono_literals;

namespace {

// The text less every "only N senconds left.\n", wherever it stands.
std::string without_count_lines(const std::string &text, long &removed)
{
	const std::string head = "only ", tail = " senconds left.\n";
	std::string rest;
	size_t at = 0;
	for (size_t hit; (hit = text.find(head, at)) != std::string::npos;) {
		size_t digits = hit + head.size();
		size_t end = digits;
		while (end < text.size() && isdigit(static_cast<unsigned char>(text[end])))
			end++;
		rest += text.substr(at, hit - at);
		if (end > digits && text.compare(end, tail.size(), tail) == 0) {
			removed++;
			at = end + tail.size();
		} else {
			rest += head;
			at = digits;
		}
	}
	return rest + text.substr(at);
}

} // namespace

TEST(CountdownHazards, SignalsInsideTheLibrarysOwnLinesLeaveEveryLineWhole)
{
	AttachedPen d;
	ASSERT_EQ(d.first.result, 1);
	// A pipe, not an O_APPEND file, and the library printing on the very
	// thread the signals hit: a handler that used stdio would write into
	// the middle of the line being formatted.
	int pipefd[2];
	ASSERT_EQ(pipe2(pipefd, O_CLOEXEC), 0);
	std::string text;
	std::thread drain([&] { text = read_all(pipefd[0]); });
	ProfilingTimerGuard restored_at_the_end;
	limit = 1 << 30;
	int calls = 0;
	{
		StreamRedirect to_pipe(1, pipefd[1]);
		close(pipefd[1]);
		// The library's handler, restarting what it interrupts: a write
		// into a full pipe failing with EINTR would make stdio drop a
		// block, and the check below could not tell that from a fault.
		struct sigaction act = {};
		act.sa_handler = timeout_info;
		act.sa_flags = SA_RESTART;
		sigemptyset(&act.sa_mask);
		sigaction(SIGPROF, &act, nullptr);
		pthread_t self = pthread_self();
		std::atomic<bool> stop{false};
		std::thread storm([&] {
			while (!stop) {
				pthread_kill(self, SIGPROF);
				std::this_thread::sleep_for(20us);
			}
		});
		tagDEVICE_INFO info;
		auto start = std::chrono::steady_clock::now();
		while (std::chrono::steady_clock::now() - start < 300ms) {
			GetDeviceInfo(&info);
			calls++;
		}
		stop = true;
		storm.join();
		signal(SIGPROF, SIG_IGN);
		fflush(stdout);
	}
	drain.join();

	const std::string info_line = "+++++GetdevInfo fd=" + std::to_string(current_fd()) + " 1";
	const std::string bounds_line =
		"sizeof(int)=4,sizeof(long)=8,devInfo->MonitorBounds.left = 1920,devInfo->MonitorBounds.top = 0,"
		"devInfo->MonitorBounds.right = 3840 ,devInfo->MonitorBounds.bottom = 1080";
	// The handler writes each count in one write, which may land anywhere
	// in the fully buffered stream: between two blocks, inside a line.
	// Taken out, what is left must be the library's lines, each whole.
	long counts = 0;
	std::string rest = without_count_lines(text, counts);
	std::istringstream lines(rest);
	std::string line;
	int infos = 0, broken = 0;
	while (std::getline(lines, line)) {
		if (line == info_line || line == bounds_line)
			infos++;
		else if (broken++ < 5)
			ADD_FAILURE() << "broken line: " << line;
	}
	EXPECT_EQ(broken, 0);
	EXPECT_EQ(infos, 2 * calls);
	EXPECT_GT(counts, 100);
}
