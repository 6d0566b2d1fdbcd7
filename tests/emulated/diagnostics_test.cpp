// Coordinate log, synthetic relative-motion events and the countdown timer.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "attached_pen.h"
#include "cpu_burner.h"
#include "pen_collector.h"
#include "process_run.h"
#include "profiling_timer_guard.h"
#include "requirement.h"

using namespace std::chrono_literals;

namespace {

// This process's CPU time: what the profiling timer counts.
double cpu_seconds()
{
	timespec t;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A clock the test sets: the library's time() and gettimeofday() read it.
std::atomic<bool> clock_fixed{false};
// Plain data beside an atomic flag, so set it before the flag and change it only while no other
// thread reads the clock.
timeval fixed_now;

// struct tm counts years from 1900 and months from 0, so August 2021 is stored as 121 and 7.
// timegm reads the fields as UTC, which matches the zone the fixture sets.
timeval at(int year, int month, int day, int hour, int minute, int second, long usec)
{
	tm t = {};
	t.tm_year = year - 1900;
	t.tm_mon = month - 1;
	t.tm_mday = day;
	t.tm_hour = hour;
	t.tm_min = minute;
	t.tm_sec = second;
	return {timegm(&t), usec};
}

} // namespace

// Defined in the executable, this takes the place of the C library's function for the whole
// process. RTLD_NEXT finds the real one behind it; a plain call to time() here would recurse.
extern "C" time_t time(time_t *out) noexcept
{
	using Fn = time_t (*)(time_t *);
	static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "time"));
	// The real clock gets a null pointer because the store through out happens below, for both
	// clocks alike.
	time_t now = clock_fixed ? fixed_now.tv_sec : real(nullptr);
	if (out)
		*out = now;
	return now;
}

extern "C" int gettimeofday(timeval *tv, void *tz) noexcept
{
	using Fn = int (*)(timeval *, void *);
	static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "gettimeofday"));
	if (!clock_fixed)
		return real(tv, tz);
	*tv = fixed_now;
	return 0;
}

namespace {

// Gives each test a folder of its own: SetUp enters it and attaches, which makes it the log's
// folder. No device is declared, as the directory is recorded even when the scan finds nothing.
class CoordinateLog : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The log prints local time, so the zone is fixed to UTC for the expected lines to hold on
		// every machine.
		setenv("TZ", "UTC0", 1);
		tzset();
		getcwd(saved_cwd, sizeof saved_cwd);
		ASSERT_EQ(chdir(dir.path().c_str()), 0);
		capture_output([] { GetDeviceStatus(); }); // records the directory
	}
	void TearDown() override
	{
		clock_fixed = false;
		// Leaves the folder before the members are destroyed, so the process does not stay in a
		// directory that is being removed.
		chdir(saved_cwd);
	}
	std::string log() const { return read_file(dir.path() + "/so.log"); }

	TempDir dir;
	virtual_hid::Bed bed;
	StubXrandr xrandr{test_pen::desktop};
	char saved_cwd[4096];
};

} // namespace

TEST_F(CoordinateLog, LineFormat)
{
	struct Row {
		timeval now;
		int x, y, z;
		const char *line;
	};
	// Fields are not zero-padded, and microseconds are cut to milliseconds, not rounded: 7000
	// gives 7 and 999900 gives 999. INT_MIN is written as a difference because 2147483648 does not
	// fit an int.
	const Row rows[] = {
		{at(2021, 8, 4, 9, 5, 3, 7000), 800, 600, 0, "[2021-8-4 9:5:3:7] x:800,y:600,z:0\n"},
		{at(2022, 1, 1, 0, 0, 0, 999900), 1, 2, 3, "[2022-1-1 0:0:0:999] x:1,y:2,z:3\n"},
		{at(2021, 12, 31, 23, 59, 59, 0), -5, -2147483647 - 1, -1,
		 "[2021-12-31 23:59:59:0] x:-5,y:-2147483648,z:-1\n"},
	};
	std::string expected;
	for (const Row &row : rows) {
		fixed_now = row.now;
		clock_fixed = true;
		Captured out = capture_output([&] { save_time_debug(row.x, row.y, row.z); });
		EXPECT_EQ(out.out, "");
		expected += row.line;
	}
	EXPECT_EQ(log(), expected) << "appended, one line a call";
}

TEST_F(CoordinateLog, CreatedOwnerOnlyAndAppendedTo)
{
	struct Row {
		mode_t umask_value;
		mode_t mode;
	};
	// The umask can only take bits away from the 0600 asked for: 022 removes nothing, while 0277
	// removes the owner's write bit and leaves 0400.
	const Row rows[] = {{022, 0600}, {077, 0600}, {0277, 0400}};
	for (const Row &row : rows) {
		// The mode applies only when a file is created, so the previous row's log has to go first.
		unlink((dir.path() + "/so.log").c_str());
		mode_t old = umask(row.umask_value);
		save_time_debug(1, 1, 1);
		umask(old);
		struct stat st;
		ASSERT_EQ(stat((dir.path() + "/so.log").c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, row.mode) << std::oct << row.umask_value;
	}

	write_file(dir.path() + "/so.log", "earlier\n");
	save_time_debug(4, 5, 6);
	std::string text = log();
	// Searching backwards from position 0 makes this a starts-with test: the old line is intact
	// and the new one follows it directly.
	EXPECT_EQ(text.rfind("earlier\n[", 0), 0u) << text;
	EXPECT_NE(text.find("] x:4,y:5,z:6\n"), std::string::npos);
}

TEST_F(CoordinateLog, ADirectoryThatIsGoneDropsTheLineSilently)
{
	TempDir other;
	std::string gone = other.path() + "/gone";
	mkdir(gone.c_str(), 0700);
	chdir(gone.c_str());
	// Attaching again from inside the new folder makes it the log's folder, which is then removed
	// before the write.
	capture_output([] { GetDeviceStatus(); });
	rmdir(gone.c_str());
	Captured out = capture_output([] { save_time_debug(1, 2, 3); });
	EXPECT_EQ(out.out, "");
	EXPECT_EQ(out.err, "");
	EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST_F(CoordinateLog, TheLongestWorkingDirectory)
{
	// pPath holds 255 characters and its NUL.
	std::string path = dir.path();
	// Each round adds a slash and up to 60 letters, well within the limit for one name. From 200
	// characters the room is 54, and a slash plus 54 letters ends at exactly 255.
	while (path.size() < 255) {
		size_t room = 255 - path.size() - 1;
		path += "/" + std::string(std::min<size_t>(room, 60), 'd');
		ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
	}
	ASSERT_EQ(path.size(), 255u);
	ASSERT_EQ(chdir(path.c_str()), 0);
	capture_output([] { GetDeviceStatus(); });
	ASSERT_EQ(std::string(pPath), path);
	// The full file name is longer than the folder buffer: 255 characters plus "/so.log" make 262,
	// and the NUL comes on top.
	save_time_debug(7, 8, 9);
	EXPECT_NE(read_file(path + "/so.log").find("x:7,y:8,z:9\n"), std::string::npos);
}

namespace {

// Makes this single-threaded child root of a user namespace of its own, so
// that it may chroot without being root outside.
bool enter_user_namespace()
{
	// Both ids must be read before unshare: in a new namespace without a mapping, the calls return
	// the overflow id instead.
	uid_t uid = geteuid();
	gid_t gid = getegid();
	if (unshare(CLONE_NEWUSER) != 0)
		return false;
	// The kernel lets an unprivileged process write gid_map only after setgroups has been denied,
	// so this comes before the maps.
	write_file("/proc/self/setgroups", "deny");
	write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n");
	write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
	// A map that could not be written leaves the process without id 0, so this one check covers
	// the writes above.
	return geteuid() == 0;
}

} // namespace

TEST(CoordinateLogBeforeAnyAttach, WritesToTheRootDirectory)
{
	// Never the real root: a child process chroots into a temporary
	// folder first, as root or as root of a user namespace of its own.
	TempDir root;
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		if (geteuid() != 0 && !enter_user_namespace())
			_exit(3);
		if (chroot(root.path().c_str()) != 0)
			_exit(2);
		save_time_debug(1, 2, 3);
		_exit(0);
	}
	int status = wait_for_exit(pid);
	REQUIRE_OR_FAIL(status != 3, "needs root or unprivileged user namespaces to chroot");
	ASSERT_EQ(status, 0);
	EXPECT_NE(read_file(root.path() + "/so.log").find("] x:1,y:2,z:3\n"), std::string::npos);
}

namespace {

// Takes what is already queued without waiting, so call it after the writer has returned.
std::vector<input_event> motion_records(int sock)
{
	std::vector<input_event> records;
	input_event ev;
	ssize_t n;
	while ((n = recv(sock, &ev, sizeof ev + 8, MSG_DONTWAIT)) == ssize_t(sizeof ev))
		records.push_back(ev);
	EXPECT_TRUE(n < 0 && errno == EAGAIN) << "every write is one 24-byte record, got " << n;
	return records;
}

} // namespace

TEST(SimulateMouse, ThreeRecordsWithOneTime)
{
	static_assert(sizeof(input_event) == 24);
	int sv[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0); // keeps write boundaries

	struct Row {
		int rel_x, rel_y;
	};
	// Zero motion is not skipped: it still sends both axes and the closing SYN_REPORT.
	const Row rows[] = {{0, 0}, {-5, 7}};
	timeval previous = {};
	for (const Row &row : rows) {
		simulate_mouse(sv[0], row.rel_x, row.rel_y);
		auto r = motion_records(sv[1]);
		ASSERT_EQ(r.size(), 3u);
		EXPECT_EQ(r[0].type, EV_REL);
		EXPECT_EQ(r[0].code, REL_X);
		EXPECT_EQ(r[0].value, row.rel_x);
		EXPECT_EQ(r[1].type, EV_REL);
		EXPECT_EQ(r[1].code, REL_Y);
		EXPECT_EQ(r[1].value, row.rel_y);
		EXPECT_EQ(r[2].type, EV_SYN);
		EXPECT_EQ(r[2].code, SYN_REPORT);
		EXPECT_EQ(r[2].value, 0);
		for (const input_event &e : r) {
			EXPECT_EQ(e.input_event_sec, r[0].input_event_sec);
			EXPECT_EQ(e.input_event_usec, r[0].input_event_usec);
		}
		timeval now = {r[0].input_event_sec, r[0].input_event_usec};
		EXPECT_TRUE(timercmp(&now, &previous, >)) << "a new time for each call";
		previous = now;
		// The check above is strict, so the pause makes sure the next call's microsecond stamp is
		// later.
		std::this_thread::sleep_for(2ms);
	}
	close(sv[0]);
	close(sv[1]);
}

TEST(SimulateMouse, BadDescriptorAndTheNoOps)
{
	Captured out = capture_output([] {
		simulate_mouse(-1, 1, 1);
		mouseMove(1, 2, 3);
		showButton();
	});
	EXPECT_EQ(out.out, "");
	EXPECT_EQ(out.err, "");
}

namespace {

std::string countdown_text(int from)
{
	std::string text;
	for (int n = from; n >= 1; n--)
		text += "only " + std::to_string(n) + " senconds left.\n";
	return text;
}

const char spent[] = "Sorry, time limit reached.\n";

} // namespace

TEST(Countdown, DirectCallsCountDownThenRepeatTheFixedLine)
{
	std::vector<int> after;
	Captured out = capture_output([&] {
		for (int i = 0; i < 12; i++) {
			// The argument varies to show that the signal number has no effect on the count.
			timeout_info(i * 7);
			after.push_back(limit);
		}
	});
	EXPECT_EQ(out.out, countdown_text(10) + spent + spent);
	// Each call prints the count and then lowers it: the first prints 10 and leaves 9. At 0 it
	// stays, so further signals repeat the fixed line and do not go negative.
	EXPECT_EQ(after, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}));
}

TEST(Countdown, TheProfilingTimerDrivesIt)
{
	int pipefd[2];
	ASSERT_EQ(pipe(pipefd), 0);
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(pipefd[1], 1);
		init_sigaction();
		init_time();
		// Burn CPU until the count is spent and a few ticks past it: the
		// timer counts this process's CPU time, which a loaded machine
		// hands out slowly, so no wall-clock span would do.
		std::atomic_ref<int> left(limit);
		while (left.load() > 0)
			cpu_seconds();
		double spent_at = cpu_seconds();
		while (cpu_seconds() - spent_at < 0.02)
			;
		itimerval off = {};
		setitimer(ITIMER_PROF, &off, nullptr);
		_exit(0);
	}
	close(pipefd[1]);
	std::string text = read_all(pipefd[0]);
	ASSERT_EQ(wait_for_exit(pid), 0);

	std::string head = "init_time\n" + countdown_text(10) + spent;
	ASSERT_EQ(text.substr(0, head.size()), head);
	std::string rest = text.substr(head.size());
	for (size_t at = 0; at < rest.size(); at += sizeof spent - 1)
		ASSERT_EQ(rest.substr(at, sizeof spent - 1), spent) << "at " << at;
}

TEST(Countdown, ConcurrentDeliveriesNeverRepeatACount)
{
	const int start = 40000;
	limit = start;
	Captured out = capture_output([] {
		std::vector<std::thread> threads;
		for (int t = 0; t < 4; t++)
			threads.emplace_back([] {
				// Four threads make 48000 calls for 40000 counts, so 8000 calls must find the
				// limit spent. A lost update would print a count twice, and a step below zero
				// would show in the final limit.
				for (int i = 0; i < 12000; i++)
					timeout_info(SIGPROF);
			});
		for (auto &t : threads)
			t.join();
	});
	EXPECT_EQ(limit, 0);
	std::istringstream lines(out.out);
	std::string line;
	std::set<int> counts;
	int spent_lines = 0;
	while (std::getline(lines, line)) {
		if (line == "Sorry, time limit reached.") {
			spent_lines++;
			continue;
		}
		int count;
		ASSERT_EQ(sscanf(line.c_str(), "only %d senconds left.", &count), 1) << line;
		EXPECT_TRUE(counts.insert(count).second) << "count " << count << " printed twice";
	}
	// As many different counts as the start value, with 1 the lowest and 40000 the highest, means
	// that none was left out.
	EXPECT_EQ(int(counts.size()), start);
	EXPECT_EQ(*counts.begin(), 1);
	EXPECT_EQ(*counts.rbegin(), start);
	EXPECT_EQ(spent_lines, 4 * 12000 - start);
}

TEST(Countdown, PenReportsStillArriveWhileItRuns)
{
	AttachedPen device;
	PenCollector collector("during countdown");
	ProfilingTimerGuard restored_at_the_end;
	Captured out = capture_output([&] {
		RegisterEvents(collector.record());
		init_sigaction();
		init_time();
		CpuBurner burner; // the profiling timer counts CPU time
		for (uint16_t i = 0; i < 2000; i++) {
			device.pen.inject(test_pen::report(i, i, i));
			if (i % 100 == 0) {
				tagDEVICE_INFO info;
				EXPECT_EQ(GetDeviceInfo(&info), 0);
				SetPenMouse(1);
			}
			std::this_thread::sleep_for(100us);
		}
		collector.wait_for(2000, 30000);
		burner.stop();
		itimerval off = {};
		setitimer(ITIMER_PROF, &off, nullptr);
	});
	auto points = collector.wait_for(2000, 0);
	ASSERT_EQ(points.size(), 2000u);
	for (int i = 0; i < 2000; i++)
		ASSERT_EQ(points[size_t(i)].point.pressure, i);
	EXPECT_NE(out.out.find(spent), std::string::npos) << "the countdown ran";
}
