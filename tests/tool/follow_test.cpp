// The tool follows the pen through unplug and replug, waits for a late one, and follows the monitor.
#include <gtest/gtest.h>

#include <csignal>

#include "attached_pen.h"
#include "dummy_x.h"
#include "output_capture.h"
#include "temp_dir.h"
#include "tool_run.h"

TEST(ToolFollow, WatchGoesOnAfterAnUnplugAndCountsIt)
{
	StubXrandr xrandr(test_pen::desktop);
	// 160 of the 610 reports, then the pen is away for half a second; the
	// new device replays all 610 from its own first open.
	Settings settings = with(replaying, {{"PENDISPLAY_VIRTUAL_UNPLUG_MS", "1000"}, {"PENDISPLAY_VIRTUAL_REPLUG_MS", "500"}});
	// 700 is more than the 610 reports one device gives, so the count can only be reached with
	// both: 160 before the unplug and 540 after it. The 20 seconds bound the run if the pen never
	// returns.
	ToolProcess watch({"watch", "--count", "700", "--seconds", "20"}, settings);
	EXPECT_TRUE(watch.wait_for_err("the pen display at /dev/hidraw3 is gone; waiting for it to return", 5000))
		<< watch.err();
	std::string at_unplug = watch.out();
	// Fewer than 700 points at this moment shows that the watch was still short of its count when
	// the pen went, so the rest had to come later.
	EXPECT_LT(point_lines(at_unplug).size(), 700u);
	EXPECT_TRUE(watch.wait_for_err("the pen display is back at /dev/hidraw3", 5000)) << watch.err();
	ProcessRun r = watch.finish();
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(point_lines(r.out).size(), 700u) << "points from the returned pen";
	EXPECT_NE(r.out.find("summary: 700 reports"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find(", 1 interruption\n"), std::string::npos) << r.out;
}

TEST(ToolFollow, RecordingAndLogGoOnAfterAnUnplug)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	Settings settings = with(replaying, {{"PENDISPLAY_VIRTUAL_UNPLUG_MS", "1000"}, {"PENDISPLAY_VIRTUAL_REPLUG_MS", "300"}});
	std::string rec = dir.path() + "/pen.rec";
	ProcessRun watch = tool({"watch", "--count", "700", "--seconds", "20", "--record", rec}, settings);
	EXPECT_EQ(watch.status, 0) << watch.err;
	// A number starting with 7 cannot be the 160 of the first device or the 610 of the second
	// alone, and the exact total is left open.
	EXPECT_NE(watch.out.find("recorded 7"), std::string::npos) << "reports of both devices";
	EXPECT_NE(watch.out.find(", 1 interruption\n"), std::string::npos);

	// A new process replays from the start, so the log meets an unplug of its own.
	ProcessRun log = tool({"log", "--count", "700", "--seconds", "20"}, settings, dir.path());
	EXPECT_EQ(log.status, 0) << log.err;
	EXPECT_NE(log.out.find("appended 700 lines"), std::string::npos) << log.out;
	EXPECT_NE(log.err.find("is back at /dev/hidraw3"), std::string::npos) << log.err;
}

TEST(ToolFollow, WaitForAPenThatIsNotThereYet)
{
	StubXrandr xrandr(test_pen::desktop);
	// The pen is plugged in when the test creates this file: once the
	// tool has said it waits, however slowly it got there.
	TempDir dir;
	const std::string plug = dir.path() + "/plug";
	Settings late = with(replaying, {{"PENDISPLAY_VIRTUAL_PLUG_ON", plug}});
	// Run before the file exists: without --wait a missing pen ends the tool with status 3.
	ProcessRun gave_up = tool({"watch", "--count", "10"}, late);
	EXPECT_EQ(gave_up.status, 3) << gave_up.err;
	EXPECT_NE(gave_up.err.find("no pen display found"), std::string::npos);

	ToolProcess waiting({"watch", "--count", "10", "--wait"}, late);
	EXPECT_TRUE(waiting.wait_for_err("waiting for one", 30000)) << waiting.err();
	// Created only after the tool has said it waits, or the pen could already be there at its
	// first look and the wait would go untested.
	write_file(plug, "");
	ProcessRun waited = waiting.finish();
	EXPECT_EQ(waited.status, 0) << waited.err;
	EXPECT_NE(waited.err.find("pen display found at /dev/hidraw3"), std::string::npos) << waited.err;
	EXPECT_EQ(point_lines(waited.out).size(), 10u);

	// No virtual pen is set up here, so the wait ends by the signal. The status is 3, as for a pen
	// not found, whereas an interrupt during a running watch gives 0.
	ToolProcess never({"watch", "--wait"}, {});
	EXPECT_TRUE(never.wait_for_err("waiting for one", 30000));
	never.signal(SIGINT);
	EXPECT_EQ(never.finish().status, 3);
}

TEST(ToolFollow, MappingFollowsAMovedMonitor)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed");
	DummyX x;
	ASSERT_TRUE(x.running());
	ASSERT_TRUE(x.place(1, "1920x1080", 1920, 0)) << x.listing();
	// Looping keeps points coming past the recording's 610, so there are some both before and
	// after the move.
	ToolProcess watch({"watch", "--seconds", "30"}, with(replaying, {{"PENDISPLAY_VIRTUAL_LOOP", "1"}}));
	// The first point, past the column names.
	for (int i = 0; i < 500 && point_lines(watch.out()).empty(); i++)
		usleep(20000);
	ASSERT_FALSE(point_lines(watch.out()).empty()) << watch.err();
	// From the right of the primary output to below it: x from 1920 up becomes x below 1920 with y
	// from 1080 up. The two areas do not overlap, so a point's position tells which layout mapped
	// it.
	ASSERT_TRUE(x.xrandr("--output DUMMY1 --pos 0x1080")) << x.listing();
	EXPECT_TRUE(watch.wait_for_err("the monitor layout changed; the pen now maps onto 1920x1080 at +0+1080", 10000))
		<< watch.err();
	size_t moved_at = point_lines(watch.out()).size();
	// Points from a full loop of the recording after the move.
	for (int i = 0; i < 300 && point_lines(watch.out()).size() < moved_at + 700; i++)
		usleep(50000);
	watch.signal(SIGINT);
	ProcessRun r = watch.finish();
	EXPECT_EQ(r.status, 0) << r.err;
	std::vector<PointLine> points = point_lines(r.out);
	// Makes sure that more than one full recording follows the move; otherwise the loop below
	// could check few points or none.
	ASSERT_GT(points.size(), moved_at + 610);
	EXPECT_GE(points.front().x, 1920) << "first on the right of the primary";
	// The first 100 points after the count are skipped, as leeway for any still mapped onto the
	// old place.
	for (size_t i = moved_at + 100; i < points.size(); i++) {
		ASSERT_LT(points[i].x, 1920) << "point " << i;
		ASSERT_GE(points[i].y, 1080) << "point " << i;
	}
}

TEST(ToolFollow, WatchOutlivesTheXServer)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed");
	Settings looping = with(replaying, {{"PENDISPLAY_VIRTUAL_LOOP", "1"}});
	// Held by pointer so that the test can end the server while the tool is still running.
	auto x = std::make_unique<DummyX>();
	ASSERT_TRUE(x->running());
	ASSERT_TRUE(x->place(1, "1920x1080", 1920, 0)) << x->listing();
	ToolProcess watch({"watch", "--seconds", "30"}, looping);
	// The first point, past the column names.
	for (int i = 0; i < 500 && point_lines(watch.out()).empty(); i++)
		usleep(20000);
	ASSERT_FALSE(point_lines(watch.out()).empty()) << watch.err();
	x.reset(); // the server ends, as at a logout
	EXPECT_TRUE(watch.wait_for_err("lost the X display; the monitor layout is no longer followed", 10000))
		<< watch.err();
	// Counted after the message, so the 50 points waited for next, for up to 100 x 20 ms = 2 s,
	// come after the display was lost.
	size_t before = point_lines(watch.out()).size();
	for (int i = 0; i < 100 && point_lines(watch.out()).size() < before + 50; i++)
		usleep(20000);
	watch.signal(SIGINT);
	ProcessRun r = watch.finish();
	// Losing the X display is no failure for watch: the interrupt still ends it with 0.
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_GE(point_lines(r.out).size(), before + 50) << "points go on";
}
