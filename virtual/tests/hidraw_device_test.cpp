// The virtual hidraw device behaves like a hidraw node where a program can tell.
#include <gtest/gtest.h>

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "node.h"
#include "test_pen.h"

using virtual_hid::Bytes;

TEST(VirtualDigitizer, DeclaredNodeAnswersItsIds)
{
	virtual_hid::Bed bed;
	bed.hidraw(3, test_pen::vendor, test_pen::product);
	int fd = open_node(3);
	ASSERT_GE(fd, 0);
	EXPECT_LT(fd, 512) << "the library's descriptor is a low number";
	EXPECT_TRUE(virtual_hid::is_virtual(fd));

	hidraw_devinfo info = {};
	ASSERT_EQ(ioctl(fd, HIDIOCGRAWINFO, &info), 0);
	// The kernel's struct holds the ids as signed 16-bit numbers; without the cast an id from
	// 0x8000 up would compare as negative.
	EXPECT_EQ(uint16_t(info.vendor), test_pen::vendor);
	EXPECT_EQ(uint16_t(info.product), test_pen::product);
	close(fd);
}

// What a recorder reads to describe the device: the descriptor the guest's
// pen declares and a name, as hidraw hands them out.
TEST(VirtualDigitizer, DeclaredNodeAnswersTheTestPensDescriptorAndName)
{
	virtual_hid::Bed bed;
	bed.hidraw(3, test_pen::vendor, test_pen::product);
	int fd = open_node(3);
	ASSERT_GE(fd, 0);
	int size = -1;
	ASSERT_EQ(ioctl(fd, HIDIOCGRDESCSIZE, &size), 0);
	EXPECT_EQ(size_t(size), test_pen::descriptor().size());
	hidraw_report_descriptor descriptor = {};
	// HIDIOCGRDESC takes the wanted length from the struct, so size must be set before the call.
	descriptor.size = uint32_t(size);
	ASSERT_EQ(ioctl(fd, HIDIOCGRDESC, &descriptor), 0);
	EXPECT_EQ(Bytes(descriptor.value, descriptor.value + descriptor.size), test_pen::descriptor());
	descriptor.size = 4;
	// Index 4 is the first byte past the shortened size, so the marker must survive the request.
	descriptor.value[4] = 0xEE;
	ASSERT_EQ(ioctl(fd, HIDIOCGRDESC, &descriptor), 0) << "a shorter size takes the start";
	EXPECT_EQ(descriptor.value[4], 0xEE);
	// The maximum itself is already refused, although the struct's buffer is that large.
	descriptor.size = HID_MAX_DESCRIPTOR_SIZE;
	EXPECT_EQ(ioctl(fd, HIDIOCGRDESC, &descriptor), -1);
	EXPECT_EQ(errno, EINVAL);

	char name[256] = {};
	std::string expected = test_pen::name();
	// The returned length includes the terminating zero, hence the + 1.
	EXPECT_EQ(ioctl(fd, HIDIOCGRAWNAME(sizeof name), name), int(expected.size() + 1));
	EXPECT_EQ(std::string(name), expected);
	char cut[8];
	EXPECT_EQ(ioctl(fd, HIDIOCGRAWNAME(sizeof cut), cut), int(sizeof cut)) << "cut to the buffer";
	// A name cut to 8 bytes carries no terminating zero, so the string is built from the buffer's
	// size.
	EXPECT_EQ(std::string(cut, sizeof cut), expected.substr(0, sizeof cut));
	close(fd);
}

TEST(VirtualDigitizer, DescribedNodeAnswersItsOwnDescriptor)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw mouse = bed.hidraw(1, test_pen::decoy_ids.vendor, test_pen::decoy_ids.product);
	// Replaces the test pen's descriptor and name, which a node answers with when it is not
	// described.
	mouse.describe({0x05, 0x01, 0x09, 0x02}, "a mouse");
	int fd = open_node(1);
	ASSERT_GE(fd, 0);
	int size = -1;
	ASSERT_EQ(ioctl(fd, HIDIOCGRDESCSIZE, &size), 0);
	EXPECT_EQ(size, 4);
	char name[16] = {};
	// Seven characters and the terminating zero make 8.
	EXPECT_EQ(ioctl(fd, HIDIOCGRAWNAME(sizeof name), name), 8);
	EXPECT_STREQ(name, "a mouse");
	close(fd);
}

// Both connections are open before anything is injected, and each has its own queue: draining a
// leaves the same reports for b.
TEST(VirtualDigitizer, EachReadIsOneReportOnEveryConnection)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(2, 1, 2);
	int a = open_node(2), b = open_node(2);
	pen.inject({1, 2, 3});
	pen.inject(test_pen::report(10, 20, 30));
	// Queues a read that returns zero bytes, which is not the same as an empty queue: it takes its
	// turn as the third read below.
	pen.zero_length_read();
	for (int fd : {a, b}) {
		EXPECT_EQ(read_report(fd), (Bytes{1, 2, 3}));
		// The rest of the cut report is discarded; the next read returns the zero-length entry,
		// not the remaining four bytes.
		EXPECT_EQ(read_report(fd, 4), (Bytes{2, 0, 10, 0})) << "a short read takes the start of a report";
		EXPECT_EQ(read_report(fd), Bytes{});
		// A failed read shows up as 0xEE followed by its errno, here EAGAIN because the queue is
		// empty.
		EXPECT_EQ(read_report(fd), (Bytes{0xEE, EAGAIN}));
	}
	close(a);
	close(b);
}

TEST(VirtualDigitizer, PollWakesOnInjection)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
	int fd = open_node(0);
	pollfd p = {fd, POLLIN, 0};
	// Nothing is pending yet, so the 1 returned further down can only come from the injection.
	EXPECT_EQ(poll(&p, 1, 0), 0);
	std::thread later([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		pen.inject(test_pen::report(1, 2, 3));
	});
	// The injection is due after 20 ms; the 2000 ms limit only keeps a missed wakeup from hanging
	// the test.
	EXPECT_EQ(poll(&p, 1, 2000), 1);
	// The thread uses pen by reference, so it must end before pen leaves scope.
	later.join();
	close(fd);
}

TEST(VirtualDigitizer, WritesAreCapturedAndShortOnesRefused)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
	int fd = open_node(0);
	EXPECT_EQ(write(fd, "\x80\x06", 2), 2);
	errno = 0;
	// The first byte is the report id, so a single byte carries no data. The refused write is not
	// captured either, as the list below shows.
	EXPECT_EQ(write(fd, "x", 1), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(pen.writes(1, 100), (std::vector<Bytes>{{0x80, 0x06}}));
	close(fd);
}

TEST(VirtualHidraw, WritesLargerThanTheReportBufferAreRefused)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
	int fd = open_node(0);
	// One byte more than the largest accepted write, so both calls read within the buffer.
	std::vector<char> report(16385, 0x01);
	EXPECT_EQ(write(fd, report.data(), 16384), 16384);
	errno = 0;
	EXPECT_EQ(write(fd, report.data(), 16385), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(pen.writes(1, 100).size(), 1u);
	close(fd);
}

TEST(VirtualHidraw, AnUnansweredFeatureRequestFailsWithEioOnceTheWaitIsOver)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
	// Requests for report 9 go unanswered for 200 ms each, so the set and the get together take at
	// least 400 ms.
	pen.ignore_feature(9, 200);
	int fd = open_node(0);
	unsigned char buf[8] = {9, 1, 2, 3};
	auto start = std::chrono::steady_clock::now();
	errno = 0;
	EXPECT_EQ(ioctl(fd, HIDIOCSFEATURE(4), buf), -1);
	EXPECT_EQ(errno, EIO);
	errno = 0;
	EXPECT_EQ(ioctl(fd, HIDIOCGFEATURE(8), buf), -1);
	EXPECT_EQ(errno, EIO);
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400)) << "each waited";
	// A set that fails by timeout is still recorded, since it reached the device before the wait
	// began.
	EXPECT_EQ(pen.feature_sets(), (std::vector<Bytes>{{9, 1, 2, 3}})) << "the device received the set";
	close(fd);
}

TEST(VirtualDigitizer, FeatureReportsByReportId)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
	pen.set_feature(9, {9, 1, 2, 3, 4});
	int fd = open_node(0);

	// The first byte selects the report in both directions, and the length in the request number
	// counts it.
	unsigned char buf[16] = {9, 0xFF, 0xFF, 0xFF};
	EXPECT_EQ(ioctl(fd, HIDIOCSFEATURE(4), buf), 4);
	EXPECT_EQ(pen.feature_sets(), (std::vector<Bytes>{{9, 0xFF, 0xFF, 0xFF}}));
	// The result is the length of the stored reply, 5, not the buffer's 16. The bytes sent by the
	// set do not change that reply.
	EXPECT_EQ(ioctl(fd, HIDIOCGFEATURE(16), buf), 5);
	EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{9, 1, 2, 3, 4}));

	// No reply was declared for report 7, so the get fails with EPIPE.
	buf[0] = 7;
	errno = 0;
	EXPECT_EQ(ioctl(fd, HIDIOCGFEATURE(16), buf), -1);
	EXPECT_EQ(errno, EPIPE);
	// Without a count of successes the very first request fails.
	pen.fail_request(HIDIOCGRAWINFO, EIO);
	hidraw_devinfo info;
	EXPECT_EQ(ioctl(fd, HIDIOCGRAWINFO, &info), -1);
	EXPECT_EQ(errno, EIO);
	close(fd);
}

TEST(VirtualDigitizer, BoundedQueueKeepsSixtyThreeUnread)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
	// The kernel's hidraw ring has 64 slots and keeps one free, so 63 reports fit.
	pen.bounded_queue(true);
	int fd = open_node(0);
	for (int i = 0; i < 100; i++)
		pen.inject(test_pen::report(uint16_t(i), 0, 0));
	int got = 0;
	// An error comes back as two bytes rather than 8, which ends the loop once the queue is empty.
	while (read_report(fd).size() == 8)
		got++;
	EXPECT_EQ(got, 63);
	// Nothing is read while injecting, so of 100 reports 63 are kept and 37 dropped.
	EXPECT_EQ(pen.counters().dropped, 37);
	close(fd);
}

TEST(VirtualDigitizer, UnplugHangsUpEveryConnection)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(1, 1, 2);
	int fd = open_node(1);
	pen.unplug();

	pollfd p = {fd, POLLIN, 0};
	ASSERT_EQ(poll(&p, 1, 0), 1);
	// poll reports POLLHUP although only POLLIN was asked for.
	EXPECT_TRUE(p.revents & POLLHUP);
	// Nothing was queued before the unplug, so the first read already fails.
	EXPECT_EQ(read_report(fd), (Bytes{0xEE, EIO}));
	errno = 0;
	EXPECT_EQ(write(fd, "ab", 2), -1);
	EXPECT_EQ(errno, ENODEV);
	hidraw_devinfo info;
	EXPECT_EQ(ioctl(fd, HIDIOCGRAWINFO, &info), -1);
	EXPECT_EQ(errno, ENODEV);
	EXPECT_EQ(open_node(1), -1);
	EXPECT_EQ(errno, ENOENT);

	// The new device takes the same node number while the old connection is still open; fd stays
	// tied to the dead one.
	bed.hidraw(1, 1, 2); // replugged
	int again = open_node(1);
	EXPECT_GE(again, 0);
	close(again);
	close(fd);
}

// A dead hidraw node keeps what was queued readable, and only then fails.
TEST(VirtualHidraw, UnplugLeavesTheQueuedReportsReadable)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(1, 1, 2);
	int a = open_node(1), b = open_node(1);
	pen.inject(test_pen::report(1, 2, 3));
	pen.inject({7, 7});
	pen.zero_length_read();
	pen.unplug();
	// Were this report queued, it would turn up after the zero-length read, where both connections
	// must get EIO.
	pen.inject(test_pen::report(9, 9, 9)); // an unplugged device sends nothing

	for (int fd : {a, b}) {
		pollfd p = {fd, POLLIN, 0};
		ASSERT_EQ(poll(&p, 1, 0), 1);
		// POLLIN stays set beside the error bits, so a program that drains before it handles the
		// hangup loses nothing.
		EXPECT_EQ(p.revents & (POLLIN | POLLERR | POLLHUP), POLLIN | POLLERR | POLLHUP) << p.revents;
		EXPECT_EQ(read_report(fd), test_pen::report(1, 2, 3));
		EXPECT_EQ(read_report(fd), (Bytes{7, 7}));
		EXPECT_EQ(read_report(fd), Bytes{});
		EXPECT_EQ(read_report(fd), (Bytes{0xEE, EIO}));
		// The failure is lasting: a second read gives EIO again.
		EXPECT_EQ(read_report(fd), (Bytes{0xEE, EIO}));
		ASSERT_EQ(poll(&p, 1, 0), 1);
		EXPECT_TRUE(p.revents & POLLHUP) << "still hung up once drained";
		errno = 0;
		EXPECT_EQ(write(fd, "ab", 2), -1);
		EXPECT_EQ(errno, ENODEV);
		unsigned char feature[4] = {9};
		errno = 0;
		// Only reads work through what is left; writes and requests fail with ENODEV at once.
		EXPECT_EQ(ioctl(fd, HIDIOCGFEATURE(4), feature), -1);
		EXPECT_EQ(errno, ENODEV);
	}
	errno = 0;
	EXPECT_EQ(open_node(1), -1);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(pen.counters().dropped, 0) << "nothing was lost on the way";
	close(a);
	close(b);
	// Connections to an unplugged device count as live until the program closes them.
	EXPECT_EQ(pen.counters().live, 0);
}

// A read waiting on an empty connection returns when the device goes.
TEST(VirtualHidraw, UnplugWakesABlockedRead)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
	// Opened without O_NONBLOCK, so the read on the empty queue waits.
	int fd = open_node(0, O_RDWR);
	Bytes got;
	std::thread reader([&] { got = read_report(fd); });
	// Gives the reader time to block. Should it start later, it still gets EIO, so the result does
	// not depend on timing.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	pen.unplug();
	// got is written by the reader, so it may be compared only after the join.
	reader.join();
	EXPECT_EQ(got, (Bytes{0xEE, EIO}));
	close(fd);
}

// Tearing the bed down unplugs its devices; what the program holds stays a
// descriptor of its own until it closes it.
TEST(VirtualHidraw, ABedGoingAwayUnplugsItsDevices)
{
	// Declared outside the block because the descriptor must outlive the bed.
	int fd;
	{
		virtual_hid::Bed bed;
		virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
		fd = open_node(0);
		pen.inject({5, 5});
	}
	EXPECT_TRUE(virtual_hid::is_virtual(fd));
	// The report queued before the teardown is still delivered; EIO follows only after it.
	EXPECT_EQ(read_report(fd), (Bytes{5, 5}));
	EXPECT_EQ(read_report(fd), (Bytes{0xEE, EIO}));
	EXPECT_EQ(close(fd), 0);
	EXPECT_FALSE(virtual_hid::is_virtual(fd));
}
