// Hosts that misuse the library or live in odd processes: each mistake fails soundly, none hangs or misdirects.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "attached_pen.h"
#include "pen_collector.h"
#include "process_run.h"

using namespace std::chrono_literals;

namespace {

const virtual_hid::Bytes mode_command = {0x80, 0x06, 0x64, 0x03, 0x09, 0x04, 0x02, 0x02};

int thread_count()
{
	int n = 0;
	DIR *dir = opendir("/proc/self/task");
	while (dirent *e = readdir(dir))
		n += e->d_name[0] != '.';
	closedir(dir);
	return n;
}

// An xrandr stand-in running the given shell body, first on PATH.
class ScriptedXrandr {
public:
	explicit ScriptedXrandr(const std::string &body)
	{
		const char *path = getenv("PATH");
		saved_path_ = path ? path : "/usr/bin:/bin";
		std::string script = dir_.path() + "/xrandr";
		write_file(script, "#!/bin/sh\n" + body + "\n");
		chmod(script.c_str(), 0755);
		setenv("PATH", (dir_.path() + ":" + saved_path_).c_str(), 1);
	}
	~ScriptedXrandr() { setenv("PATH", saved_path_.c_str(), 1); }
	std::string file(const std::string &name) const { return dir_.path() + "/" + name; }

private:
	TempDir dir_;
	std::string saved_path_;
};

// Standard input and output closed for the duration, as a daemon has them;
// or the streams named.
class ClosedStandardStreams {
public:
	explicit ClosedStandardStreams(std::vector<int> streams = {STDIN_FILENO, STDOUT_FILENO}) : streams_(std::move(streams))
	{
		fflush(stdout);
		fflush(stderr);
		for (int i : streams_) {
			saved_[i] = fcntl(i, F_DUPFD_CLOEXEC, 10);
			close(i);
		}
	}
	~ClosedStandardStreams() { restore(); }
	void restore()
	{
		if (restored_)
			return;
		fflush(stdout);
		fflush(stderr);
		for (int i : streams_) {
			dup2(saved_[i], i);
			close(saved_[i]);
		}
		restored_ = true;
	}

private:
	std::vector<int> streams_;
	int saved_[3] = {-1, -1, -1};
	bool restored_ = false;
};

} // namespace

TEST(HostileHost, SendDataWithANegativeLengthFails)
{
	AttachedPen d;
	int result = 0;
	Captured out = capture_output([&] { result = SendData(const_cast<char *>("\x80\x06"), -1); });
	EXPECT_EQ(result, 1);
	EXPECT_EQ(out.out, "\nSendData1 size:-1\n");
	EXPECT_TRUE(d.pen.writes().empty());
}

TEST(HostileHost, NullRecordsAreRefusedAndChangeNothing)
{
	AttachedPen d;
	PenCollector first("first");
	capture_output([&] { RegisterEvents(first.record()); });
	int registered = -1, unregistered = -1;
	Captured out = capture_output([&] {
		registered = RegisterEvents(nullptr);
		unregistered = UnregisterEvents(nullptr);
	});
	EXPECT_EQ(registered, 1);
	EXPECT_EQ(unregistered, 1);
	EXPECT_EQ(out.out, "");
	EXPECT_EQ(GetListernerGroupSize(), 1);
	d.pen.inject(test_pen::report(0, 0, 9));
	ASSERT_EQ(first.wait_for(1).size(), 1u);
	EXPECT_EQ(first.wait_for(1)[0].point.pressure, 9);
}

TEST(HostileHost, ClosedStandardOutputNeverGetsTheDevice)
{
	virtual_hid::Bed bed;
	StubXrandr xrandr(test_pen::desktop);
	virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
	int result = 0, attached = -1;
	{
		ClosedStandardStreams closed;
		result = GetDeviceStatus();
		attached = current_fd();
		// The host's and the library's lines go nowhere, not to the pen.
		printf("a line of the host\n");
		SetPenMouse(0);
	}
	ASSERT_EQ(result, 1);
	EXPECT_GE(attached, 3);
	EXPECT_EQ(fcntl(attached, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
	EXPECT_EQ(pen.writes(1, 2000), std::vector<virtual_hid::Bytes>{mode_command});

	// Still the device: reports arrive through it.
	PenCollector collector("after");
	capture_output([&] { RegisterEvents(collector.record()); });
	pen.inject(test_pen::report(0, 0, 77));
	ASSERT_EQ(collector.wait_for(1).size(), 1u);
	EXPECT_EQ(collector.wait_for(1)[0].point.pressure, 77);
}

// With standard error closed, a descriptor would land on 2, where the
// feature probe's perror writes: the device gets only the probe's own
// report. All three closed, the node comes first on 0; standard error
// alone closed, the xrandr pipe and then the node come on 2 itself.
TEST(HostileHost, ClosedStandardErrorNeverGetsTheDevice)
{
	struct Row {
		const char *what;
		std::vector<int> closed;
	} rows[] = {
		{"only standard error closed", {STDERR_FILENO}},
		{"all three streams closed", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
	};
	for (const Row &r : rows) {
		virtual_hid::Bed bed;
		StubXrandr xrandr(test_pen::desktop);
		virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
		int result = 0, attached = -1;
		{
			ClosedStandardStreams closed(r.closed);
			result = GetDeviceStatus();
			attached = current_fd();
			test(); // no reply to report 9: two lines of perror
		}
		ASSERT_EQ(result, 1) << r.what;
		EXPECT_GE(attached, 3) << r.what;
		EXPECT_EQ(pen.writes(1, 2000), (std::vector<virtual_hid::Bytes>{{0x01, 0x77}})) << r.what;
	}
}

TEST(HostileHost, ClosedStandardOutputKeepsTheCaptureClean)
{
	char out[64];
	int result;
	{
		ClosedStandardStreams closed;
		result = mysystem(const_cast<char *>("printf abc"), out, sizeof out);
	}
	EXPECT_EQ(result, 0);
	EXPECT_STREQ(out, "abc");
}

TEST(HostileHost, AnXrandrThatNeverEndsIsEndedAndReaped)
{
	struct Row {
		const char *what;
		const char *body;
	};
	const Row rows[] = {
		{"hangs", "echo $$ >> \"$(dirname \"$0\")/pids\"\nexec sleep 600"},
		{"prints an endless line", "echo $$ >> \"$(dirname \"$0\")/pids\"\nyes x | tr -d '\\n'"},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		virtual_hid::Bed bed;
		ScriptedXrandr xrandr(row.body);
		virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
		auto start = std::chrono::steady_clock::now();
		Attach a = attach();
		auto took = std::chrono::steady_clock::now() - start;
		EXPECT_EQ(a.result, 1);
		// Two pipelines at most, each ended at its deadline of 5 s.
		EXPECT_LT(took, 15s);
		std::istringstream pids(read_file(xrandr.file("pids")));
		int runs = 0;
		for (pid_t pid; pids >> pid; runs++)
			EXPECT_TRUE(ended(pid)) << "xrandr " << pid << " outlived the attach";
		EXPECT_GE(runs, 1);
	}
}

TEST(HostileHost, TwoFirstAttachesAtOnceRunOneAfterTheOther)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
	TempDir listing;
	write_file(listing.path() + "/listing", test_pen::desktop);
	ScriptedXrandr xrandr("echo start >> \"$(dirname \"$0\")/log\"\nsleep 0.2\n"
			      "echo end >> \"$(dirname \"$0\")/log\"\ncat '" +
			      listing.path() + "/listing'");
	// A first thread makes the sanitizers start theirs, if any, before the count.
	std::thread([] {}).join();
	int before = thread_count();
	int results[2] = {};
	std::barrier together(2);
	capture_output([&] {
		std::thread a([&] {
			together.arrive_and_wait();
			results[0] = GetDeviceStatus();
		});
		std::thread b([&] {
			together.arrive_and_wait();
			results[1] = GetDeviceStatus();
		});
		a.join();
		b.join();
	});
	EXPECT_EQ(results[0], 1);
	EXPECT_EQ(results[1], 1);
	EXPECT_EQ(thread_count(), before + 1) << "one reader thread";
	std::string log = read_file(xrandr.file("log"));
	EXPECT_EQ(log.find("start\nstart\n"), std::string::npos) << log;

	PenCollector collector("once");
	capture_output([&] { RegisterEvents(collector.record()); });
	for (uint16_t i = 1; i <= 20; i++)
		pen.inject(test_pen::report(i, 0, i));
	auto points = collector.wait_for(20);
	std::this_thread::sleep_for(50ms);
	points = collector.wait_for(0);
	ASSERT_EQ(points.size(), 20u);
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(points[size_t(i)].point.pressure, i + 1);
}

TEST(HostileHost, AChildThatForkedWithoutExecCanAttach)
{
	AttachedPen d;
	// The parent's reader holds fd in its wait nearly all the time.
	std::this_thread::sleep_for(20ms);
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		int first = GetDeviceStatus();
		int again = GetDeviceStatus();
		tagLISTENER_GROUP record = {nullptr, nullptr, "child"};
		int registered = RegisterEvents(&record);
		tagLISTENER_GROUP top = {nullptr, nullptr, "top"};
		RegisterEvents(&top);
		int unregistered = UnregisterEvents(&top);
		_exit(first == 1 && again == 1 && registered == 0 && unregistered == 0 ? 0 : 3);
	}
	EXPECT_EQ(wait_for_exit(pid), 0);
}
