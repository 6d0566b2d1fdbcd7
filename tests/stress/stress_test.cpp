// Load and fault tests: registry churn, re-attach storm, unplug and replug, signals, hostile input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "attached_pen.h"
#include "cpu_burner.h"
#include "figures.h"
#include "pen_collector.h"
#include "profiling_timer_guard.h"

using namespace std::chrono_literals;

namespace {

// Injects reports as fast as the connection takes them until stopped.
class Feeder {
public:
	explicit Feeder(virtual_hid::Hidraw &pen, std::chrono::microseconds pause = 0us)
		: thread_([this, &pen, pause] {
			  uint16_t i = 0;
			  while (!stop_) {
				  pen.inject(test_pen::report(i, i, i));
				  i++;
				  sent_++;
				  if (pause.count())
					  std::this_thread::sleep_for(pause);
				  else
					  std::this_thread::yield();
			  }
		  })
	{
	}
	~Feeder() { stop(); }
	long stop()
	{
		stop_ = true;
		if (thread_.joinable())
			thread_.join();
		return sent_;
	}

private:
	std::atomic<bool> stop_{false};
	std::atomic<long> sent_{0};
	std::thread thread_;
};

std::atomic<long> bottom_calls{0};
void count_bottom(tagPEN_POINT *, const char *) { bottom_calls++; }

std::atomic<long> churned_calls{0};
std::atomic<long> wrong_user_data{0};
void check_churned(tagPEN_POINT *, const char *user_data)
{
	churned_calls++;
	if (std::string(user_data) != "churned")
		wrong_user_data++;
}

std::atomic<long> reader_side_changes{0};
void churn_from_reader(tagPEN_POINT *, const char *)
{
	static tagLISTENER_GROUP inner = {count_bottom, nullptr, "inner"};
	RegisterEvents(&inner);
	UnregisterEvents(&inner);
	reader_side_changes++;
}

} // namespace

TEST(Stress, RegistryChurnWhileTheReaderDelivers)
{
	// Library progress lines, by the hundred thousand: into /dev/null.
	AttachedPen device({.silenced = true});
	static tagLISTENER_GROUP bottom = {count_bottom, nullptr, "bottom"};
	RegisterEvents(&bottom); // kept for the life of the process
	Feeder feeder(device.pen);

	// At least 100,000 rounds, and on for as long as the reader has not yet
	// delivered 2,000 reports meanwhile.
	int rounds = 0;
	std::vector<tagLISTENER_GROUP *> kept_for_the_end;
	auto start = std::chrono::steady_clock::now();
	auto give_up = start + std::chrono::seconds(60);
	for (int i = 0; (i < 100000 || bottom_calls + churned_calls < 2000) && std::chrono::steady_clock::now() < give_up;
	     i++, rounds++) {
		auto *record = new tagLISTENER_GROUP{i % 10 == 0 ? churn_from_reader : check_churned, nullptr, "churned"};
		ASSERT_EQ(RegisterEvents(record), 0);
		ASSERT_EQ(UnregisterEvents(record), 0);
		// UnregisterEvents removes the newest record. When the reader's
		// callback had just pushed its own, that one went instead, and
		// this record stays until the callback's removal takes it: keep
		// it for the end then. Otherwise it is gone, and freed at once.
		if (GetListernerGroupSize() == 1)
			delete record;
		else
			kept_for_the_end.push_back(record);
	}
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	long sent = feeder.stop();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	for (tagLISTENER_GROUP *record : kept_for_the_end)
		delete record;
	EXPECT_EQ(GetListernerGroupSize(), 1);
	EXPECT_EQ(wrong_user_data, 0);
	EXPECT_GE(rounds, 100000);
	EXPECT_GE(bottom_calls + churned_calls, 2000);
	report_figures("registry churn",
		       "rounds=" + std::to_string(rounds) + " seconds=" + std::to_string(seconds) +
			       " reports_sent=" + std::to_string(sent) + " bottom_calls=" + std::to_string(bottom_calls) +
			       " churned_calls=" + std::to_string(churned_calls) +
			       " reader_side_register_unregister=" + std::to_string(reader_side_changes) +
			       " removed_by_the_callback=" + std::to_string(kept_for_the_end.size()) +
			       " wrong_user_data=" + std::to_string(wrong_user_data));
}

TEST(Stress, ReattachStorm)
{
	AttachedPen device({.listener = "storm", .silenced = true});
	PenCollector &collector = *device.collector;
	int baseline = open_descriptors();
	long stale_before = virtual_hid::stale_reads();
	Feeder feeder(device.pen, 100us);

	const int calls = 1000;
	int worst_live = 0, worst_fds = 0;
	size_t stalled = 0;
	for (int i = 0; i < calls; i++) {
		size_t before = collector.count();
		ASSERT_EQ(GetDeviceStatus(), 1);
		worst_live = std::max(worst_live, device.bed.live_connections());
		worst_fds = std::max(worst_fds, open_descriptors() - baseline);
		if (i % 100 == 99) {
			auto more = collector.wait_for(before + 1, 2000);
			stalled += more.size() <= before;
		}
	}
	long sent = feeder.stop();
	EXPECT_EQ(worst_live, 1) << "one hidraw descriptor of the library's between calls";
	EXPECT_LE(worst_fds, 0) << "nothing else accumulates";
	EXPECT_EQ(stalled, 0u);
	EXPECT_EQ(virtual_hid::stale_reads(), stale_before);
	report_figures("re-attach storm", "calls=" + std::to_string(calls) + " reports_sent=" + std::to_string(sent) +
						  " delivered=" + std::to_string(collector.count()) +
						  " max_live_connections=" + std::to_string(worst_live) +
						  " descriptors_above_baseline=" + std::to_string(worst_fds) +
						  " stale_reads=" + std::to_string(virtual_hid::stale_reads() - stale_before));
}

TEST(Stress, UnplugAndReplug)
{
	AttachedPen device({.listener = "replug", .silenced = true});
	PenCollector &collector = *device.collector;
	int baseline = open_descriptors();

	std::vector<virtual_hid::Hidraw> pens{device.pen};
	long max_reads_per_ms_x100 = 0;
	int resumed = 0;
	const int cycles = 100;
	for (int i = 0; i < cycles; i++) {
		pens.back().unplug();
		long reads = pens.back().counters().reads;
		auto start = std::chrono::steady_clock::now();
		std::this_thread::sleep_for(5ms);
		double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
		max_reads_per_ms_x100 = std::max(max_reads_per_ms_x100, long(100 * (pens.back().counters().reads - reads) / ms));

		int node = i % 3 == 0 ? 7 + i % 5 : 3; // sometimes at another node
		pens.push_back(device.bed.hidraw(node, test_pen::vendor, test_pen::product));
		ASSERT_EQ(GetDeviceStatus(), 1);
		size_t before = collector.count();
		pens.back().inject(test_pen::report(1, 2, uint16_t(i)));
		auto points = collector.wait_for(before + 1, 2000);
		resumed += points.size() > before;
	}
	pens.back().unplug();
	ASSERT_EQ(GetDeviceStatus(), 0);
	EXPECT_EQ(resumed, cycles);
	EXPECT_LE(max_reads_per_ms_x100, 150) << "read attempts per ms x100 on a dead descriptor";
	EXPECT_EQ(device.bed.live_connections(), 0);
	// The library's connection and the emulator's end of it are closed.
	EXPECT_EQ(open_descriptors(), baseline - 2) << "nothing leaked";
	report_figures("unplug and replug", "cycles=" + std::to_string(cycles) + " resumed=" + std::to_string(resumed) +
						    " max_dead_reads_per_ms=" + std::to_string(max_reads_per_ms_x100 / 100.0) +
						    " live_connections_at_end=" + std::to_string(device.bed.live_connections()) +
						    " descriptors_vs_start=" + std::to_string(open_descriptors() - baseline));
}

TEST(Stress, CountdownDuringStreamingAndReattach)
{
	// Standard output a pipe, not an O_APPEND file: appends keep each write
	// whole, so a handler that writes its line in pieces or through stdio
	// would go unseen.
	int pipefd[2];
	ASSERT_EQ(pipe2(pipefd, O_CLOEXEC), 0);
	std::string text;
	std::thread drain([&] { text = read_all(pipefd[0]); });
	StreamRedirect to_pipe(1, pipefd[1]);
	close(pipefd[1]);
	setvbuf(stdout, nullptr, _IOLBF, 0);

	AttachedPen device;
	PenCollector collector("signals");
	RegisterEvents(collector.record());
	ProfilingTimerGuard restored_at_the_end;
	init_sigaction();
	init_time();
	CpuBurner burner; // the profiling timer counts CPU time
	// Rounds of a re-attach, then a stream: each round's reports all arrive,
	// in order (injecting during a re-attach would feed two connections).
	const int rounds = 10, per_round = 300;
	int lost = 0, out_of_order = 0;
	for (int r = 0; r < rounds; r++) {
		EXPECT_EQ(GetDeviceStatus(), 1);
		size_t before = collector.count();
		for (int i = 0; i < per_round; i++) {
			device.pen.inject(test_pen::report(uint16_t(i), 0, uint16_t(i)));
			std::this_thread::sleep_for(50us);
		}
		auto points = collector.wait_for(before + per_round, 10000);
		lost += int(before + per_round - points.size());
		for (size_t i = before + 1; i < points.size(); i++)
			out_of_order += points[i].point.pressure != points[i - 1].point.pressure + 1;
	}
	burner.stop();
	itimerval off = {};
	setitimer(ITIMER_PROF, &off, nullptr);
	fflush(stdout);
	to_pipe.restore();
	setvbuf(stdout, nullptr, isatty(1) ? _IOLBF : _IOFBF, BUFSIZ);
	drain.join();

	std::istringstream lines(text);
	std::string line;
	int countdown_lines = 0, broken = 0;
	while (std::getline(lines, line)) {
		bool mentions = line.find("senconds") != std::string::npos || line.find("Sorry") != std::string::npos;
		if (!mentions)
			continue;
		countdown_lines++;
		int count, end = 0;
		bool whole = line == "Sorry, time limit reached." ||
			     (sscanf(line.c_str(), "only %d senconds left.%n", &count, &end) == 1 && size_t(end) == line.size());
		broken += !whole;
	}
	EXPECT_EQ(lost, 0);
	EXPECT_EQ(out_of_order, 0);
	EXPECT_GT(countdown_lines, 10);
	EXPECT_EQ(broken, 0);
	report_figures("countdown signals", "reports=" + std::to_string(rounds * per_round) +
						    " reattaches=" + std::to_string(rounds) + " lost=" + std::to_string(lost) +
						    " out_of_order=" + std::to_string(out_of_order) +
						    " countdown_lines=" + std::to_string(countdown_lines) +
						    " broken_lines=" + std::to_string(broken));
}
