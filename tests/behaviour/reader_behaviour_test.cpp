// The reader on the emulator and on the real kernel: mapping, a 1 kHz stream, a callback that blocks, a dead node.
#include <gtest/gtest.h>

#include <time.h>

#include <thread>

#include "pen_on_backend.h"

using namespace std::chrono_literals;

TEST(PenReports, MappedOntoTheMonitor)
{
	PenOnBackend d; // 1920 x 1080 at (1920, 0)
	struct Row {
		uint16_t raw_x, raw_y, pressure;
		uint8_t flags;
		int x, y;
	};
	const Row rows[] = {
		{0, 0, 0, 0x00, 1920, 0},
		{11, 6781, 1, 0x01, 1920, 539},
		{12, 6782, 512, 0x03, 1921, 540},
		{10846, 13563, 4096, 0x00, 2880, 1080},
		{21690, 0, 32768, 0x0F, 3839, 0},
		{21691, 13563, 65535, 0x00, 3840, 1080},
		{65535, 65535, 7, 0xFF, 7720, 5218},
	};
	for (const Row &r : rows)
		d.pen.inject(test_pen::report(r.raw_x, r.raw_y, r.pressure, test_pen::report_id, r.flags));
	auto points = d.listener.wait_for(std::size(rows));
	ASSERT_EQ(points.size(), std::size(rows)) << "on the " << d.bed->name();
	for (size_t i = 0; i < points.size(); i++) {
		EXPECT_EQ(points[i].x, rows[i].x) << "raw x " << rows[i].raw_x;
		EXPECT_EQ(points[i].y, rows[i].y) << "raw y " << rows[i].raw_y;
		EXPECT_EQ(points[i].pressure, rows[i].pressure);
	}
}

TEST(PenReports, ShortAndLongReports)
{
	PenOnBackend d;
	backend::Bytes longer = test_pen::report(100, 200, 5);
	longer.resize(20, 0xEE);
	d.pen.inject({0x02, 0x00, 0x10, 0x00}); // short: never delivered
	d.pen.inject(longer);                   // only its first 8 bytes count
	d.pen.inject(test_pen::report(0, 0, 6));
	auto points = d.listener.wait_for(2);
	std::this_thread::sleep_for(20ms);
	points = d.listener.points();
	ASSERT_EQ(points.size(), 2u) << "on the " << d.bed->name();
	EXPECT_EQ(points[0].pressure, 5);
	EXPECT_EQ(points[1].pressure, 6);
}

// One report a millisecond for ten seconds, each numbered in its pressure.
// The feeder never runs more than half the node's queue ahead of the
// listener: a guest slowed by a loaded host may leave the reader without a
// CPU for longer than the queue lasts, and hidraw then drops what it
// cannot hold, which is the kernel's doing, not the library's.
TEST(PenReports, TenThousandAtOneKilohertzCompleteAndInOrder)
{
	PenOnBackend d;
	constexpr int count = 10000, ahead = 32;
	timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	for (int i = 0; i < count; i++) {
		if (i >= ahead && !d.listener.arrived(size_t(i - ahead + 1), 10000))
			break;
		d.pen.inject(test_pen::report(uint16_t(i % 21692), uint16_t(i % 13564), uint16_t(i)));
		next.tv_nsec += 1000000;
		if (next.tv_nsec >= 1000000000) {
			next.tv_sec++;
			next.tv_nsec -= 1000000000;
		}
		clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
	}
	auto points = d.listener.wait_for(count, 10000);
	ASSERT_EQ(points.size(), size_t(count)) << "on the " << d.bed->name();
	int out_of_order = 0;
	for (int i = 0; i < count; i++)
		out_of_order += points[size_t(i)].pressure != i;
	EXPECT_EQ(out_of_order, 0);
}

// While the callback holds the reader, the node's queue fills: hidraw keeps
// the oldest 63 unread reports and drops the newer ones.
TEST(PenReports, ABlockingCallbackKeepsTheOldestSixtyThree)
{
	PenOnBackend d;
	ASSERT_TRUE(d.hold_reader_and_queue(100)) << "on the " << d.bed->name();
	std::this_thread::sleep_for(50ms);
	d.listener.open();
	d.listener.wait_for(64);
	std::this_thread::sleep_for(100ms);
	auto points = d.listener.points();
	ASSERT_EQ(points.size(), 64u) << "on the " << d.bed->name();
	for (size_t i = 0; i < points.size(); i++)
		EXPECT_EQ(points[i].pressure, int(i));

	d.pen.inject(test_pen::report(0, 0, 500));
	ASSERT_EQ(d.listener.wait_for(65).size(), 65u) << "the queue takes reports again once read";
	EXPECT_EQ(d.listener.points()[64].pressure, 500);
}
