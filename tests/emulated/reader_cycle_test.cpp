// The reader's cycle: how long each of its waits for a report may last, read off the system call.
#include <gtest/gtest.h>

#include "attached_pen.h"

// Every wait of the reader's cycle asks for 1 ms: a re-attach waits out the
// cycle, and a longer one keeps the pen still for as long.
TEST(ReaderCycle, EachWaitAsksForOneMillisecond)
{
	ASSERT_TRUE(virtual_hid::watch_polls()) << "seccomp's user notification is not to be had here";
	AttachedPen d;
	std::vector<int> timeouts = virtual_hid::poll_timeouts(5, 5000);
	ASSERT_GE(timeouts.size(), 5u);
	for (size_t i = 0; i < timeouts.size(); i++)
		EXPECT_EQ(timeouts[i], 1) << "wait " << i;
}
