// GetDeviceStatus: the xrandr queries, the scan of hidraw0..19, the descriptor and the reader thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "attached_pen.h"
#include "pen_collector.h"

namespace {

// Two lines for each node that fails to open, from the first number up to but not including the
// last: scan_failures(0, 20) covers hidraw0 to hidraw19 in forty lines. Comparing the whole text
// also pins the order of the scan.
std::string scan_failures(int from, int to)
{
	std::string text;
	for (int n = from; n < to; n++)
		text += "/dev/hidraw" + std::to_string(n) + " device open fail\nreaderror1.1!\n";
	return text;
}

// Comes once for each command the attach runs to read the screen layout, so a test can count the
// commands by how often the pair is repeated at the start of the output.
const char capture_lines[] = "child process \nparent process \n";

// Compares raw bytes because pthread_t has no portable null value. True means that an id was
// stored in the library's global since it was zero, not that the thread is still running.
bool thread_started()
{
	pthread_t zero = {};
	return memcmp(&thread, &zero, sizeof zero) != 0;
}

} // namespace

TEST(GetDeviceStatus, NoNodesAtAll)
{
	virtual_hid::Bed bed;
	StubXrandr xrandr(test_pen::desktop);
	Attach a = attach();
	EXPECT_EQ(a.result, 0);
	EXPECT_EQ(current_fd(), -1);
	EXPECT_EQ(a.output.out, std::string(capture_lines) + " read dispInf0 " + test_pen::desktop + "\n" +
					scan_failures(0, 20));
	EXPECT_FALSE(thread_started());
}

TEST(GetDeviceStatus, FindsNodeThreeBehindDecoys)
{
	virtual_hid::Bed bed;
	StubXrandr xrandr(test_pen::desktop);
	// These three open and answer but carry other ids. The scan has to open each one to ask, then
	// close it before going on, hence one open and none live below.
	virtual_hid::Hidraw decoys[] = {bed.hidraw(0, 0x046D, 0xC077), bed.hidraw(1, 0x2F52, 0x0001),
					bed.hidraw(2, 0x0001, 0x6621)};
	virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
	virtual_hid::Hidraw later = bed.hidraw(4, test_pen::vendor, test_pen::product);

	Attach a = attach();
	EXPECT_EQ(a.result, 1);
	// The thread message ends in a slash and the letter n, not a newline, so the attach line
	// follows on the same line of output.
	EXPECT_EQ(a.output.out, std::string(capture_lines) + " read dispInf0 " + test_pen::desktop + "\n" +
					"线程创建成功!/n+++++++DS_ATTACHED=/dev/hidraw3\n");
	for (auto &d : decoys) {
		EXPECT_EQ(d.counters().opens, 1);
		EXPECT_EQ(d.counters().live, 0);
	}
	EXPECT_EQ(pen.counters().live, 1);
	// The scan stops at its first match, so an equal device on a higher node is not even opened.
	EXPECT_EQ(later.counters().opens, 0);
	EXPECT_TRUE(virtual_hid::is_virtual(current_fd()));
	// Close-on-exec keeps the descriptor out of programs the host starts; the non-blocking flag
	// lets a read with nothing waiting return at once.
	EXPECT_TRUE(fcntl(current_fd(), F_GETFD) & FD_CLOEXEC);
	EXPECT_TRUE(fcntl(current_fd(), F_GETFL) & O_NONBLOCK);
	EXPECT_EQ(is_firtStartupTimer, 0);
	EXPECT_TRUE(thread_started());
}

TEST(GetDeviceStatus, LowestMatchingNodeWins)
{
	struct Row {
		int low_node, high_node;
		uint16_t low_vendor, low_product;
	};
	// The first row puts a second accepted id pair on the lower node, the other uses the same pair
	// twice. In both, the node number decides and not the id.
	const Row rows[] = {{5, 7, 0x05AF, 0x0061}, {2, 9, test_pen::vendor, test_pen::product}};
	for (const Row &row : rows) {
		virtual_hid::Bed bed;
		StubXrandr xrandr(test_pen::desktop);
		virtual_hid::Hidraw low = bed.hidraw(row.low_node, row.low_vendor, row.low_product);
		virtual_hid::Hidraw high = bed.hidraw(row.high_node, test_pen::vendor, test_pen::product);
		Attach a = attach();
		EXPECT_EQ(a.result, 1);
		// The newline in the search text keeps /dev/hidraw2 from matching a longer number such as
		// /dev/hidraw20.
		EXPECT_NE(a.output.out.find("DS_ATTACHED=/dev/hidraw" + std::to_string(row.low_node) + "\n"),
			  std::string::npos);
		EXPECT_EQ(low.counters().live, 1);
		EXPECT_EQ(high.counters().opens, 0);
	}
}

TEST(GetDeviceStatus, NodeTwentyIsNeverFound)
{
	virtual_hid::Bed bed;
	StubXrandr xrandr(test_pen::desktop);
	virtual_hid::Hidraw beyond = bed.hidraw(20, test_pen::vendor, test_pen::product);
	Attach a = attach();
	EXPECT_EQ(a.result, 0);
	EXPECT_EQ(beyond.counters().opens, 0);
	// The failure list ends at hidraw19, so the device on node 20 leaves no trace in the output
	// either.
	EXPECT_NE(a.output.out.find(scan_failures(0, 20)), std::string::npos);
}

TEST(GetDeviceStatus, NodeThatDoesNotAnswerIsClosedAndSkipped)
{
	virtual_hid::Bed bed;
	StubXrandr xrandr(test_pen::desktop);
	virtual_hid::Hidraw mute = bed.hidraw(0, test_pen::vendor, test_pen::product);
	// The open succeeds and the id query fails, so the scan holds a descriptor it must close
	// before it tries node 1.
	mute.fail_request(HIDIOCGRAWINFO, EIO);
	virtual_hid::Hidraw pen = bed.hidraw(1, test_pen::vendor, test_pen::product);
	Attach a = attach();
	EXPECT_EQ(a.result, 1);
	EXPECT_NE(a.output.out.find("\nreaderror1.1!\n线程创建成功"), std::string::npos) << a.output.out;
	EXPECT_EQ(mute.counters().live, 0);
	EXPECT_EQ(pen.counters().live, 1);
}

TEST(GetDeviceStatus, ReattachHoldsOneDescriptorAndOneThread)
{
	AttachedPen device;
	pthread_t first_thread = thread;
	int first_fd = current_fd();
	Attach again = attach();
	EXPECT_EQ(again.result, 1);
	EXPECT_NE(again.output.out.find("startup no timer\n+++++++DS_ATTACHED=/dev/hidraw3\n"), std::string::npos);
	EXPECT_TRUE(pthread_equal(thread, first_thread));
	// Two opens with one live: the second attach opened the node anew and gave up the first
	// descriptor, so repeated attaches do not pile up descriptors.
	EXPECT_EQ(device.pen.counters().opens, 2);
	EXPECT_EQ(device.pen.counters().live, 1);
	EXPECT_NE(current_fd(), first_fd);

	PenCollector collector("after re-attach");
	capture_output([&] { RegisterEvents(collector.record()); });
	// No second thread was started, so this report arrives only if the first reader has moved on
	// to the new descriptor.
	device.pen.inject(test_pen::report(0, 0, 5));
	EXPECT_EQ(collector.wait_for(1).size(), 1u);
}

TEST(GetDeviceStatus, ReattachWithTheDeviceUnplugged)
{
	AttachedPen device;
	device.pen.unplug();
	Attach gone = attach();
	EXPECT_EQ(gone.result, 0);
	// A failed attach still drops the old descriptor: the global goes back to -1 and nothing stays
	// open on the unplugged device.
	EXPECT_EQ(current_fd(), -1);
	EXPECT_EQ(device.pen.counters().live, 0);

	// The reader idles and picks the device up again after the next attach.
	virtual_hid::Hidraw replugged = device.bed.hidraw(6, test_pen::vendor, test_pen::product);
	Attach back = attach();
	EXPECT_EQ(back.result, 1);
	PenCollector collector("replugged");
	capture_output([&] { RegisterEvents(collector.record()); });
	replugged.inject(test_pen::report(0, 0, 9));
	EXPECT_EQ(collector.wait_for(1).size(), 1u);
}

TEST(GetDeviceStatus, PrimaryOrOriginFirstLineRunsTheTailCommand)
{
	virtual_hid::Bed bed;
	// The first line is the primary screen, which is not taken as the pen display. With three
	// lines, taking the last (x 3200) can be told from taking the second (x 0).
	const char listing[] = "DUMMY0 connected primary 1920x1080+1280+0 (normal) 0mm x 0mm\n"
			       "HDMI-1 connected 1280x1024+0+0 (normal) 338mm x 270mm\n"
			       "DP-2 connected 1920x1080+3200+0 (normal) 527mm x 296mm\n";
	StubXrandr xrandr(listing);
	Attach a = attach();
	// The pair stands twice at the start because a second command ran after the first one's answer
	// was turned down.
	EXPECT_EQ(a.output.out.substr(0, 2 * strlen(capture_lines)), std::string(capture_lines) + capture_lines);
	// The line read keeps its own newline and the print adds another, hence the two at the end.
	EXPECT_NE(a.output.out.find(" read dispInf0 DP-2 connected 1920x1080+3200+0 (normal) 527mm x 296mm\n\n"),
		  std::string::npos);
	EXPECT_EQ(globel_expand_with, 1920);
	EXPECT_EQ(globel_expand_height, 1080);
	EXPECT_EQ(globel_primary_x, 3200);
	EXPECT_EQ(globel_primary_y, 0);
}

TEST(GetDeviceStatus, KeepsGoingWithoutXrandr)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, test_pen::vendor, test_pen::product);
	StubXrandr xrandr("");
	setenv("PATH", "/nonexistent", 1); // not even grep: the pipeline prints nothing
	Attach a = attach();
	// Geometry and device search are independent: with no screen line the width stays 0, yet the
	// pen is found and attached.
	EXPECT_EQ(a.result, 1);
	EXPECT_EQ(globel_expand_with, 0);
	EXPECT_NE(a.output.out.find(" read dispInf0 \n"), std::string::npos);
}

TEST(GetDeviceStatus, RecordsTheWorkingDirectory)
{
	AttachedPen device;
	char cwd[256];
	ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
	// The coordinate log is later written to this folder, so the directory current at attach time
	// decides where it goes.
	EXPECT_STREQ(pPath, cwd);
}

TEST(IsFirStartupTimerInterupt, BeforeTheFirstAttachNoThreadEverStarts)
{
	// Called ahead of the attach, this uses up the first-start state. The attach then takes the
	// branch that prints "startup no timer" and creates no reader, though it still returns 1.
	EXPECT_EQ(is_firStartupTimerInterupt(), 0);
	EXPECT_EQ(is_firStartupTimerInterupt(), 0);
	AttachedPen device;
	EXPECT_EQ(device.first.result, 1);
	EXPECT_NE(device.first.output.out.find("startup no timer\n+++++++DS_ATTACHED=/dev/hidraw3\n"),
		  std::string::npos);
	EXPECT_FALSE(thread_started());

	PenCollector collector("never");
	capture_output([&] { RegisterEvents(collector.record()); });
	device.pen.inject(test_pen::report(1, 2, 3));
	// Absence can be checked only by waiting: a running reader would have delivered the report
	// within this time.
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(collector.count(), 0u);
}

TEST(IsFirStartupTimerInterupt, AfterTheThreadStartedChangesNothing)
{
	AttachedPen device;
	EXPECT_EQ(is_firStartupTimerInterupt(), 0);
	EXPECT_EQ(is_firtStartupTimer, 0);
}
