// The reader thread: decoding and mapping of pen reports, delivery, idling and hang-ups.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "attached_pen.h"
#include "pen_collector.h"
#include "requirement.h"

using namespace std::chrono_literals;

namespace {

// Tests that pass these options read their points back through d.collector; a test without a
// listener has to register a collector of its own before it can see points.
const PenOptions listening = {.listener = "listener"};

} // namespace

TEST(Reader, PressureAndIgnoredBytes)
{
	AttachedPen d(listening);
	d.pen.inject(test_pen::report(100, 100, 0, 0x02, 0x00));
	// Pressure takes both ends of its 16-bit range, and the last two arguments change between the
	// two reports. Equal x and y below show that neither leaks into the position.
	d.pen.inject(test_pen::report(100, 100, 65535, 0xFF, 0x81));
	auto points = d.collector->wait_for(2);
	ASSERT_EQ(points.size(), 2u);
	EXPECT_EQ(points[0].point.pressure, 0);
	EXPECT_EQ(points[1].point.pressure, 65535);
	EXPECT_EQ(points[0].point.x, points[1].point.x);
	EXPECT_EQ(points[0].point.y, points[1].point.y);
}

TEST(Reader, CallsBackOnItsOwnThreadWithTheUserData)
{
	AttachedPen d(listening);
	d.pen.inject(test_pen::report(1, 1, 1));
	auto points = d.collector->wait_for(1);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].user_data, "listener");
	EXPECT_FALSE(pthread_equal(points[0].thread, pthread_self()));
	// The first check rules out delivery on the test's own thread; this one ties it to the
	// library's global reader handle.
	EXPECT_TRUE(pthread_equal(points[0].thread, thread));
}

TEST(Reader, ZeroGeometryMapsEverythingToTheOrigin)
{
	AttachedPen d({.node = 0, .xrandr = "", .listener = "zero"});
	// The PrintMsg test at the end sends this same raw position and gets 3840, 1080, so the zeros
	// expected here come from the geometry and not from a small input.
	d.pen.inject(test_pen::report(21691, 13563, 5));
	auto points = d.collector->wait_for(1);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].point.x, 0);
	EXPECT_EQ(points[0].point.y, 0);
}

TEST(Reader, OnlyWholeReportsAreDelivered)
{
	AttachedPen d(listening);
	// The fragments begin with the same bytes as a usable report, so only their length can get
	// them rejected. They go in first: one decoded by mistake would take points[0] and fail the
	// pressure check.
	d.pen.inject({0x02, 0x00, 0x10, 0x00, 0x10}); // 5 bytes
	d.pen.zero_length_read();
	d.pen.inject({0x02, 0x00, 0x10, 0x00, 0x10, 0x00, 0x01}); // 7 bytes
	virtual_hid::Bytes longer = test_pen::report(0, 0, 42);
	// Surplus bytes after a full report are ignored; the report still counts as one point with
	// pressure 42.
	longer.insert(longer.end(), {9, 9, 9, 9});
	d.pen.inject(longer);
	auto points = d.collector->wait_for(1);
	// The expected point has already arrived; the pause gives a wrongly delivered extra one time
	// to show up in the count.
	std::this_thread::sleep_for(20ms);
	ASSERT_EQ(d.collector->count(), 1u);
	EXPECT_EQ(points[0].point.pressure, 42);
}

TEST(Reader, DropsReportsWhileNobodyListens)
{
	AttachedPen d;
	d.pen.inject(test_pen::report(1, 1, 1));
	// The first report must have been read before the listener registers. Were it still queued, it
	// could reach the late collector and make the count 2.
	while (d.pen.counters().reads < 1)
		std::this_thread::sleep_for(1ms);
	PenCollector late("late");
	capture_output([&] { RegisterEvents(late.record()); });
	d.pen.inject(test_pen::report(2, 2, 2));
	auto points = late.wait_for(1);
	std::this_thread::sleep_for(20ms);
	ASSERT_EQ(late.count(), 1u);
	EXPECT_EQ(points[0].point.pressure, 2);
}

TEST(Reader, KeepsOrderAndLosesNothingInABurst)
{
	AttachedPen d(listening);
	// Pressure doubles as the sequence number, so a lost, repeated or swapped report shows up as a
	// mismatch at its index.
	for (uint16_t i = 0; i < 50; i++)
		d.pen.inject(test_pen::report(0, 0, i));
	auto points = d.collector->wait_for(50);
	ASSERT_EQ(points.size(), 50u);
	for (int i = 0; i < 50; i++)
		EXPECT_EQ(points[size_t(i)].point.pressure, i);
}

TEST(Reader, AHungUpDeviceDoesNotMakeItSpin)
{
	AttachedPen d(listening);
	d.pen.unplug(); // fd still names the dead connection
	long before = d.pen.counters().reads;
	auto start = std::chrono::steady_clock::now();
	std::this_thread::sleep_for(300ms);
	double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
	long reads = d.pen.counters().reads - before;
	// Allows about one read per millisecond, plus a fifth and 5 more: 300 ms gives 365. The bound
	// uses the measured time because a sleep may overrun; a loop without a pause would exceed it
	// by far.
	EXPECT_LE(reads, long(ms * 1.2) + 5) << reads << " reads in " << ms << " ms";
}

// A dead node still hands out what it had queued, as hidraw does; only
// reads after that fail.
TEST(Reader, ReportsQueuedBeforeAnUnplugStillArrive)
{
	is_firStartupTimerInterupt(); // queue them all before anything reads
	AttachedPen d(listening);
	for (uint16_t i = 0; i < 5; i++)
		d.pen.inject(test_pen::report(i, i, i));
	d.pen.unplug();
	// Each call takes one report off the queue and delivers it before returning, which is why the
	// wait below can use a timeout of 0.
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(PrintMsg(), 1);
	auto points = d.collector->wait_for(5, 0);
	ASSERT_EQ(points.size(), 5u);
	for (uint16_t i = 0; i < 5; i++)
		EXPECT_EQ(points[i].point.pressure, i);
	// The return value is 1 with or without a delivery, so only the unchanged count of 5 proves
	// that the sixth call delivered nothing.
	EXPECT_EQ(PrintMsg(), 1) << "the empty dead node: nothing delivered";
	EXPECT_EQ(d.collector->count(), 5u);
}

TEST(Reader, TheReaderThreadDrainsADeadNode)
{
	AttachedPen d(listening);
	// The thread reads one report a cycle: most of these are still queued
	// when the device goes.
	for (uint16_t i = 0; i < 20; i++)
		d.pen.inject(test_pen::report(i, i, i));
	d.pen.unplug();
	// Nothing here calls PrintMsg, so all 20 points have to come from the thread, which must go on
	// reading after the hang-up until the queue is empty.
	auto points = d.collector->wait_for(20);
	ASSERT_EQ(points.size(), 20u);
	for (uint16_t i = 0; i < 20; i++)
		EXPECT_EQ(points[i].point.pressure, i);
}

// 1024 is the usual FD_SETSIZE: select() cannot watch a descriptor of that number or above, while
// poll() can.
TEST(Reader, DeliversWithMoreThan1024DescriptorsOpen)
{
	rlimit limit;
	getrlimit(RLIMIT_NOFILE, &limit);
	REQUIRE_OR_FAIL(limit.rlim_max >= 2048, "the descriptor limit is below 2048");
	// Raising the soft limit needs no privilege as long as it stays within the hard one; 2048
	// leaves room for the 1100 fillers and the pen.
	limit.rlim_cur = 2048;
	setrlimit(RLIMIT_NOFILE, &limit);
	std::vector<int> filler;
	for (int i = 0; i < 1100; i++)
		filler.push_back(open("/dev/null", O_RDONLY));

	// Attach only after the fillers are open: open() hands out the lowest free number, so with
	// 1100 of them taken the pen's descriptor lands beyond 1023.
	AttachedPen d(listening);
	EXPECT_GE(current_fd(), 1024);
	d.pen.inject(test_pen::report(1, 1, 1));
	EXPECT_EQ(d.collector->wait_for(1).size(), 1u);
	for (int f : filler)
		close(f);
}

TEST(Reader, ReattachWhileStreamingNeverReadsAClosedDescriptor)
{
	AttachedPen d(listening);
	// This counter belongs to no single pen, so the test compares it with its earlier value
	// instead of with 0.
	long stale_before = virtual_hid::stale_reads();
	std::atomic<bool> done{false};
	std::thread feeder([&] {
		// Reports keep coming about every 200 microseconds, so the reader stays busy while
		// attach() swaps the descriptor under it.
		while (!done) {
			d.pen.inject(test_pen::report(1, 1, 1));
			std::this_thread::sleep_for(200us);
		}
	});
	for (int i = 0; i < 50; i++) {
		Attach a = attach();
		ASSERT_EQ(a.result, 1);
		// Exactly one open connection after each round: a descriptor left behind by a re-attach
		// would raise this to 2.
		ASSERT_EQ(d.pen.counters().live, 1);
	}
	// Counted after the last attach, so that earlier deliveries cannot hide a reader that has
	// stopped.
	size_t before = d.collector->count();
	std::this_thread::sleep_for(20ms);
	done = true;
	// The feeder uses d and done by reference and has to end before they go out of scope.
	feeder.join();
	EXPECT_GT(d.collector->count(), before) << "still delivering after the re-attaches";
	EXPECT_EQ(virtual_hid::stale_reads(), stale_before);
}

TEST(Reader, IdlesWithoutADeviceAndResumes)
{
	AttachedPen d(listening);
	d.pen.unplug();
	// An attach that finds no pen returns 0. The pause that follows lets the reader thread run for
	// a while without a device, which it has to survive to deliver the last report.
	ASSERT_EQ(attach().result, 0);
	std::this_thread::sleep_for(20ms);
	virtual_hid::Hidraw back = d.bed.hidraw(3, test_pen::vendor, test_pen::product);
	ASSERT_EQ(attach().result, 1);
	// The returned pen is a new connection, so the report goes in through its own handle; d.pen
	// still stands for the unplugged one.
	back.inject(test_pen::report(0, 0, 3));
	auto points = d.collector->wait_for(1);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].point.pressure, 3);
}

TEST(PrintMsg, ReadsDecodesAndDeliversOneReport)
{
	// With the reader never started, PrintMsg is the only consumer.
	is_firStartupTimerInterupt();
	AttachedPen d(listening);
	d.pen.inject(test_pen::report(21691, 13563, 9));
	EXPECT_EQ(PrintMsg(), 1);
	EXPECT_EQ(sigio_read(0), 1); // nothing waiting: no delivery
	auto points = d.collector->wait_for(1, 0);
	ASSERT_EQ(points.size(), 1u);
	// This raw position maps to the size of the test desktop itself, one past its last pixel: the
	// result is not clamped.
	EXPECT_EQ(points[0].point.x, 3840);
	EXPECT_EQ(points[0].point.y, 1080);
	// PrintMsg calls the listener on the caller's thread, unlike the reader tests above, where the
	// callback comes from the library's thread.
	EXPECT_TRUE(pthread_equal(points[0].thread, pthread_self()));
}
