// The bridge's heap use per point on the real kernel: the bridge runs in this process, every thread but the test's counted.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "allocation_counter.h"
#include "bridge/bridge.h"
#include "bridge_support.h"
#include "kernel_devices.h"
#include "stub_xrandr.h"

using namespace bridge_test;

namespace {

// Allocations of every thread of the process but the test's own two.
std::map<pid_t, long> others(pid_t feeder)
{
	std::map<pid_t, long> counts;
	pid_t self = pid_t(syscall(SYS_gettid));
	DIR *d = opendir("/proc/self/task");
	while (dirent *e = d ? readdir(d) : nullptr) {
		pid_t tid = pid_t(atoi(e->d_name));
		if (tid > 0 && tid != self && tid != feeder)
			counts[tid] = allocations_of(tid);
	}
	if (d)
		closedir(d);
	return counts;
}

// Sends the reports on a thread of its own while the caller reads the
// frames, so that evdev's buffer never fills.
void feed(kernel_hid::UhidDevice &pen, int first, int count, std::atomic<pid_t> &tid)
{
	tid = pid_t(syscall(SYS_gettid));
	for (int i = first; i < first + count; i++) {
		pen.inject(test_pen::report(uint16_t(1000 + (i % 2) * 10000 + i % 1000), uint16_t(3000 + i % 2000), 500));
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

} // namespace

TEST(BridgeAllocations, NoneAPointAfterStart)
{
	constexpr int warm_up = 200, measured = 3000;
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr{test_pen::desktop};
	BridgeSettings s;
	s.screen_width = 3840;
	s.screen_height = 1080;
	s.proximity_timeout_ms = 10000;
	s.verbose = getenv("BRIDGE_VERBOSE") != nullptr;
	// One point more ends it, after the count: the way out may allocate.
	s.once = warm_up + measured + 1;
	int rc = -1;
	std::thread bridge([&] { rc = command_bridge(s); });
	std::string node = wait_for_device("pendisplay pen", 15000);
	ASSERT_FALSE(node.empty());
	EvdevReader reader(node);
	ASSERT_TRUE(reader.ok());

	std::atomic<pid_t> feeder{0};
	std::thread warming([&] { feed(pen, 0, warm_up, feeder); });
	size_t warmed = reader.frames(warm_up, 5000).size();
	warming.join();
	ASSERT_EQ(warmed, size_t(warm_up));
	std::map<pid_t, long> before = others(feeder);
	std::thread feeding([&] { feed(pen, warm_up, measured, feeder); });
	size_t frames = reader.frames(measured, 5000).size();
	feeding.join();
	std::map<pid_t, long> after = others(feeder);
	std::thread last([&] { feed(pen, warm_up + measured, 1, feeder); });
	last.join();
	bridge.join();
	EXPECT_EQ(rc, 0);
	EXPECT_EQ(frames, size_t(measured));

	long made = 0;
	std::string who;
	for (auto &[tid, count] : after) {
		long n = count - (before.count(tid) ? before[tid] : 0);
		made += n;
		if (n)
			who += " thread " + std::to_string(tid) + ": " + std::to_string(n);
	}
	printf("figure: bridge heap allocations per point after start: %.3f (%ld over %d points, %zu threads: "
	       "the library's reader, the bridge, the uhid pen)\n",
	       double(made) / measured, made, measured, after.size());
	EXPECT_EQ(made, 0) << who;
}
