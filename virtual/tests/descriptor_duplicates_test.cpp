// The virtual digitizer follows duplicated descriptors as the kernel does: one open file, many numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "virtual_digitizer.h"

namespace {

bool reads_report(int number, uint16_t pressure)
{
	uint8_t got[8] = {};
	if (read(number, got, sizeof got) != 8)
		return false;
	return (got[6] | got[7] << 8) == pressure;
}

} // namespace

TEST(DescriptorDuplicates, ShareTheOpenFileAndCloseItWithTheLastNumber)
{
	struct Row {
		const char *how;
		std::function<int(int)> duplicate;
		bool cloexec;
	};
	const Row rows[] = {
		{"dup", [](int n) { return dup(n); }, false},
		{"dup2", [](int n) { return dup2(n, 40); }, false},
		{"dup3", [](int n) { return dup3(n, 41, O_CLOEXEC); }, true},
		{"F_DUPFD", [](int n) { return fcntl(n, F_DUPFD, 50); }, false},
		{"F_DUPFD_CLOEXEC", [](int n) { return fcntl(n, F_DUPFD_CLOEXEC, 50); }, true},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.how);
		virtual_hid::Bed bed;
		virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
		int original = open("/dev/hidraw3", O_RDWR | O_NONBLOCK);
		ASSERT_GE(original, 0);
		int copy = row.duplicate(original);
		ASSERT_GE(copy, 0);
		EXPECT_TRUE(virtual_hid::is_virtual(copy));
		EXPECT_EQ((fcntl(copy, F_GETFD) & FD_CLOEXEC) != 0, row.cloexec);

		// One queue: a report is read once, through either number.
		pen.inject(test_pen::report(0, 0, 1));
		EXPECT_TRUE(reads_report(copy, 1));
		uint8_t none[8];
		EXPECT_LT(read(original, none, sizeof none), 0);

		// Closing the old number closes nothing.
		ASSERT_EQ(close(original), 0);
		EXPECT_EQ(pen.counters().live, 1);
		pen.inject(test_pen::report(0, 0, 2));
		EXPECT_TRUE(reads_report(copy, 2));
		EXPECT_EQ(write(copy, "\x80\x06", 2), 2);
		EXPECT_EQ(pen.writes().size(), 1u);

		ASSERT_EQ(close(copy), 0);
		EXPECT_EQ(pen.counters().live, 0);
		EXPECT_FALSE(virtual_hid::is_virtual(copy));
	}
}

TEST(DescriptorDuplicates, Dup2OntoAConnectionClosesIt)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
	int a = open("/dev/hidraw3", O_RDWR | O_NONBLOCK);
	int b = open("/dev/hidraw3", O_RDWR | O_NONBLOCK);
	ASSERT_EQ(pen.counters().live, 2);
	int plain = open("/dev/null", O_RDONLY);
	ASSERT_EQ(dup2(plain, b), b);
	EXPECT_FALSE(virtual_hid::is_virtual(b));
	EXPECT_EQ(pen.counters().live, 1);
	EXPECT_EQ(dup2(a, a), a); // onto itself: nothing changes
	EXPECT_EQ(pen.counters().live, 1);
	close(b);
	close(plain);
	close(a);
	EXPECT_EQ(pen.counters().live, 0);
}

// The library moves a node opened below 3 to a higher number and closes the
// first one; an unplug must still reach the copy, and nothing that reuses
// the old number.
TEST(DescriptorDuplicates, UnplugReachesACopyWhoseOriginalIsClosed)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
	int original = open("/dev/hidraw3", O_RDWR | O_NONBLOCK);
	ASSERT_GE(original, 0);
	int copy = fcntl(original, F_DUPFD_CLOEXEC, 60);
	ASSERT_GE(copy, 0);
	ASSERT_EQ(close(original), 0);
	int reuse[2];
	ASSERT_EQ(pipe(reuse), 0); // takes the freed number, or one near it

	pen.inject(test_pen::report(0, 0, 7));
	pen.unplug();
	EXPECT_TRUE(reads_report(copy, 7)); // queued before the unplug
	uint8_t none[8];
	errno = 0;
	EXPECT_LT(read(copy, none, sizeof none), 0);
	EXPECT_EQ(errno, EIO);
	ASSERT_EQ(fcntl(reuse[0], F_SETFL, O_NONBLOCK), 0);
	EXPECT_LT(read(reuse[0], none, sizeof none), 0); // no stray byte

	close(reuse[0]);
	close(reuse[1]);
	close(copy);
	EXPECT_EQ(pen.counters().live, 0);
}
