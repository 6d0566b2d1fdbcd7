// mysystem in a hostile process: signal storms, programs spawned meanwhile, commands that never end.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "output_capture.h"
#include "pendisplay_diag.h"
#include "process_run.h"
#include "stub_xrandr.h"

using namespace std::chrono_literals;

// Runs mysystem while something else in the process interferes: a thread sending signals to the
// caller, a program started just ahead of the fork, and commands that would outlast any caller.
// The tests go through run, which folds result code and buffer into one string, so a failed call
// appears as "result N" where the expected text should be. The spawn test works with a fork
// handler through globals: it arms the flag, and after the run it reads the path and status that
// the handler left.
extern char **environ;

namespace {

std::string run(const char *command, int size = 256)
{
	std::vector<char> out(size_t(size), '#');
	// Neither 0 nor the -1 of a refused size, so a result that was never assigned stands out.
	int result = -2;
	capture_output([&] { result = mysystem(const_cast<char *>(command), out.data(), size); });
	if (result != 0)
		return "result " + std::to_string(result);
	return out.data();
}

void on_signal(int) {}

// Interrupts one thread's system calls with a signal every few microseconds:
// a handler without SA_RESTART, as a profiling timer's has.
class SignalStorm {
public:
	explicit SignalStorm(pthread_t target)
	{
		struct sigaction act = {};
		act.sa_handler = on_signal;
		sigemptyset(&act.sa_mask);
		// The handler has to be in place before the sender starts, since SIGUSR1 ends a process by
		// default.
		sigaction(SIGUSR1, &act, &saved_);
		sender_ = std::thread([this, target] {
			while (!stop_) {
				pthread_kill(target, SIGUSR1);
				sent_++;
				std::this_thread::sleep_for(20us);
			}
		});
	}
	~SignalStorm()
	{
		// The sender is joined before the old action returns; a late signal could otherwise meet
		// the default action and end the test program.
		stop_ = true;
		sender_.join();
		sigaction(SIGUSR1, &saved_, nullptr);
	}
	long sent() const { return sent_; }

private:
	struct sigaction saved_;
	std::atomic<bool> stop_{false};
	std::atomic<long> sent_{0};
	std::thread sender_;
};

} // namespace

TEST(MysystemHazards, ASignalStormLosesNothing)
{
	SignalStorm storm(pthread_self());
	for (int i = 0; i < 20; i++)
		ASSERT_EQ(run("printf a; sleep 0.01; printf b; sleep 0.01; printf c"), "abc") << "run " << i;
	// Shows that the storm really blew: the sleeps alone add up to 20 x 20 ms = 400 ms, so a
	// signal every 4 ms already gives 100.
	EXPECT_GT(storm.sent(), 100);
}

namespace {

// Armed, the next fork runs a program first, as another thread of the host
// might at that moment; it lists the descriptors it inherited.
std::atomic<bool> spawn_armed;
std::string spawned_listing;
int spawned_status = -1;

void spawn_before_fork()
{
	// The exchange disarms as it tests, so one arming serves one fork; the handler stays
	// registered for the rest of the process.
	if (!spawn_armed.exchange(false))
		return;
	spawned_listing = std::string(P_tmpdir) + "/pendisplay-spawned-" + std::to_string(getpid());
	// $$ is the spawned shell's own pid, so the listing shows what that shell holds.
	std::string script = "ls -l /proc/$$/fd/ > " + spawned_listing;
	char sh[] = "sh", dash_c[] = "-c";
	char *argv[] = {sh, dash_c, script.data(), nullptr};
	pid_t pid;
	if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0)
		spawned_status = wait_for_exit(pid);
}

} // namespace

TEST(MysystemHazards, AProgramSpawnedDuringTheCaptureInheritsNoPipe)
{
	// Static, because a fork handler cannot be unregistered and a repeated test would add another.
	static bool registered = pthread_atfork(spawn_before_fork, nullptr, nullptr) == 0;
	ASSERT_TRUE(registered);
	spawn_armed = true;
	std::string pipe = run("readlink /proc/self/fd/1");
	ASSERT_FALSE(spawn_armed) << "no fork happened";
	ASSERT_EQ(pipe.rfind("pipe:[", 0), 0u) << pipe;
	pipe.pop_back(); // the newline
	EXPECT_EQ(spawned_status, 0);
	std::string listing = read_file(spawned_listing);
	unlink(spawned_listing.c_str());
	// An empty listing would let the search below succeed without having looked at anything.
	ASSERT_NE(listing, "");
	EXPECT_EQ(listing.find(pipe), std::string::npos) << listing;
}

TEST(MysystemHazards, ACommandThatNeverEndsIsEndedAtTheDeadline)
{
	auto start = std::chrono::steady_clock::now();
	// exec keeps the pid, so $$ also names the foreground sleep. The background one holds the
	// output open too, so ending the shell alone would not end the output.
	std::string text = run("sleep 600 & echo $! $$; exec sleep 600");
	auto took = std::chrono::steady_clock::now() - start;
	EXPECT_GE(took, 4s);
	EXPECT_LT(took, 8s);
	std::istringstream pids(text);
	pid_t background = 0, shell = 0;
	ASSERT_TRUE(pids >> background >> shell) << text;
	EXPECT_TRUE(ended(shell));
	EXPECT_TRUE(ended(background)) << "the whole pipeline ends";
}

TEST(MysystemHazards, ACommandThatClosesItsOutputAndLingersIsEnded)
{
	auto start = std::chrono::steady_clock::now();
	// Closing stdout gives the reader its end of output while the process lives on, so waiting for
	// the exit needs a limit as well as reading.
	EXPECT_EQ(run("printf done; exec >&-; exec sleep 600"), "done");
	EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
}
