// The bed and the connections: which nodes exist, descriptors and counters.
#include <gtest/gtest.h>

#include "node.h"
#include "test_pen.h"

TEST(VirtualDigitizer, UndeclaredNodesAreAbsent)
{
	virtual_hid::Bed bed;
	bed.hidraw(3, test_pen::vendor, test_pen::product);
	for (int n : {0, 4, 19, 20}) {
		// Cleared on each round, so that an ENOENT left by the node before cannot satisfy the
		// check.
		errno = 0;
		EXPECT_EQ(open_node(n), -1) << n;
		EXPECT_EQ(errno, ENOENT) << n;
	}
	EXPECT_EQ(open("/dev/usb/hiddev0", O_RDWR), -1);
}

TEST(VirtualDigitizer, CountsOpensLiveAndStaleReads)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, 1, 2);
	int a = open_node(0), b = open_node(0, O_RDWR | O_CLOEXEC);
	EXPECT_TRUE(fcntl(b, F_GETFD) & FD_CLOEXEC);
	EXPECT_FALSE(fcntl(a, F_GETFD) & FD_CLOEXEC);
	EXPECT_EQ(pen.counters().live, 2);
	EXPECT_EQ(bed.live_connections(), 2);
	close(a);
	close(b);
	// opens keeps counting closed connections; live falls with each close.
	EXPECT_EQ(pen.counters().opens, 2);
	EXPECT_EQ(pen.counters().live, 0);

	// The count is not the bed's own, so the test compares it with its value before: reading a
	// closed number adds one.
	long before = virtual_hid::stale_reads();
	char c;
	EXPECT_EQ(read(a, &c, 1), -1);
	EXPECT_EQ(virtual_hid::stale_reads(), before + 1);
}
