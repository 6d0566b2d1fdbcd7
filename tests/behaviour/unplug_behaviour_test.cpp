// An unplugged pen on the emulator and on the real kernel: what stays readable, no spinning, no attach.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <linux/hidraw.h>

#include <cerrno>
#include <thread>

#include "pen_on_backend.h"

using namespace std::chrono_literals;

// Opening the gate only after the unplug makes the reader drain a node that is already gone.
// Report 0 was held in the callback and 1 to 5 were still unread, so 1 + 5 = 6 points must come
// out, with pressures 0 to 5 in order.
TEST(PenUnplug, ReportsQueuedBeforeTheUnplugStillArrive)
{
	PenOnBackend d;
	ASSERT_TRUE(d.hold_reader_and_queue(5)) << "on the " << d.bed->name();
	d.pen.unplug();
	d.listener.open();
	d.listener.wait_for(6, 2000);
	auto points = d.listener.points();
	ASSERT_EQ(points.size(), 6u) << "on the " << d.bed->name();
	for (size_t i = 0; i < points.size(); i++)
		EXPECT_EQ(points[i].pressure, int(i));
}

TEST(PenUnplug, TheReaderWaitsAndTheAttachFindsNothing)
{
	PenOnBackend d;
	d.pen.inject(test_pen::report(0, 0, 1));
	ASSERT_EQ(d.listener.wait_for(1).size(), 1u);
	pid_t reader = d.listener.reader();

	d.pen.unplug(); // fd still names the dead node
	// Lets the reader run into the dead node first, so the baseline count leaves out the reads
	// made around the unplug itself.
	std::this_thread::sleep_for(20ms);
	long before = d.pen.read_attempts(reader);
	auto start = std::chrono::steady_clock::now();
	std::this_thread::sleep_for(500ms);
	double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
	long reads = d.pen.read_attempts(reader) - before;
	ASSERT_GE(before, 0);
	// The allowance follows the measured time because a sleep may overrun: 500 ms permits 605
	// reads, about one a millisecond, while a spinning reader would make far more.
	EXPECT_LE(reads, long(ms * 1.2) + 5) << reads << " reads in " << ms << " ms on the " << d.bed->name();

	Attach gone = attach();
	EXPECT_EQ(gone.result, 0) << gone.output.out;
	EXPECT_EQ(__atomic_load_n(&fd, __ATOMIC_ACQUIRE), -1);
}

// What a program that kept the node open sees once the device is gone.
TEST(PenUnplug, ADeadNodeAnswersLikeHidraw)
{
	auto bed = backend::make_bed();
	backend::Pen &pen = bed->pen();
	std::string path = pen.path();
	int node = open(path.c_str(), O_RDWR | O_NONBLOCK);
	ASSERT_GE(node, 0);
	pen.inject(test_pen::report(1, 2, 3));
	// Gives the report time to reach the node's queue before the device goes, as the first read
	// below expects it there.
	std::this_thread::sleep_for(20ms);
	pen.unplug();

	pollfd p = {node, POLLIN, 0};
	ASSERT_EQ(poll(&p, 1, 1000), 1);
	// Masking keeps other bits poll may set, such as POLLRDNORM, out of the comparison.
	EXPECT_EQ(p.revents & (POLLIN | POLLERR | POLLHUP), POLLIN | POLLERR | POLLHUP) << "on the " << bed->name();
	unsigned char buf[16];
	EXPECT_EQ(read(node, buf, sizeof buf), 8) << "the queued report first";
	// errno is cleared before each failing call so that a value left by an earlier one cannot
	// satisfy the check.
	errno = 0;
	EXPECT_EQ(read(node, buf, sizeof buf), -1);
	EXPECT_EQ(errno, EIO);
	errno = 0;
	EXPECT_EQ(write(node, "\x01\x77", 2), -1);
	EXPECT_EQ(errno, ENODEV);
	hidraw_devinfo info;
	errno = 0;
	EXPECT_EQ(ioctl(node, HIDIOCGRAWINFO, &info), -1);
	EXPECT_EQ(errno, ENODEV);
	errno = 0;
	EXPECT_EQ(open(path.c_str(), O_RDWR | O_NONBLOCK), -1);
	EXPECT_EQ(errno, ENOENT);
	close(node);
}
