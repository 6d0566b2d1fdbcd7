// pendisplay-tool bridge as a user runs it, where it cannot start: what it says and its exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "output_capture.h"
#include "process_run.h"
#include "requirement.h"
#include "stub_xrandr.h"
#include "temp_dir.h"
#include "test_pen.h"
#include "tool_run.h"

TEST(BridgeCommand, SaysWhyItCannotStart)
{
	struct Row {
		std::vector<std::string> args;
		Settings settings;
		int status;
		std::string said;
	} rows[] = {
		// Without X and without --screen the desktop's size is unknown.
		{{"bridge"}, {{"DISPLAY", "-"}}, 1, "bridge: cannot open the X display (DISPLAY is not set); give --screen"},
		{{"bridge"}, {{"DISPLAY", ":9999"}}, 1, "bridge: cannot open the X display :9999; give --screen"},
		{{"bridge", "--once", "0"}, {}, 2, "--once wants a whole number from 1"},
		{{"bridge", "--once=many"}, {}, 2, "--once wants a whole number from 1"},
		{{"bridge", "--tip-threshold", "-3"}, {}, 2, "--tip-threshold wants a whole number from 0 to 65535"},
		{{"bridge", "--screen", "big"}, {}, 2, "--screen wants WIDTHxHEIGHT in pixels, not 'big'"},
		{{"bridge", "--count", "3"}, {}, 2, "--count does not apply to bridge"},
		{{"watch", "--once", "3"}, {}, 2, "--once does not apply to watch"},
		{{"bridge", "now"}, {}, 2, "bridge takes no argument 'now'"},
	};
	for (const Row &r : rows) {
		ProcessRun run = tool(r.args, with(replaying, r.settings));
		std::string line;
		for (const std::string &a : r.args)
			line += a + " ";
		EXPECT_EQ(run.status, r.status) << line << "\n"
						<< run.err;
		EXPECT_NE(run.err.find(r.said), std::string::npos) << line << "\n"
								   << run.err;
	}
}

TEST(BridgeCommand, HelpNamesEveryOption)
{
	ProcessRun run = tool({"bridge", "--help"});
	EXPECT_EQ(run.status, 0) << run.err;
	for (const char *option : {"--pressure-max N", "--tip-threshold N", "--proximity-timeout MS", "--no-touch",
				   "--screen WxH", "--once N", "--verbose"})
		EXPECT_NE(run.out.find(option), std::string::npos) << option << "\n"
								   << run.out;
	EXPECT_NE(tool({"--help"}).out.find("bridge [--pressure-max N]"), std::string::npos);
}

TEST(BridgeCommand, WithoutUinputNamesTheModule)
{
	// A /dev of its own, in a mount namespace, that holds only /dev/null:
	// the host's /dev/uinput, if it has one, is out of sight.
	REQUIRE_OR_FAIL(system("unshare -m true 2>/dev/null") == 0, "cannot make a mount namespace here");
	TempDir dir;
	std::string script = "mount --make-rprivate / && mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 && exec " +
			     std::string(PENDISPLAY_TOOL) + " bridge --screen 3840x1080 --once 3";
	SpawnOptions options;
	options.settings = with(replaying, {{"DISPLAY", "-"}});
	options.preload = PENDISPLAY_VIRTUAL_LIBRARY;
	ProcessRun run = SpawnedProcess("/usr/bin/unshare", {"-m", "sh", "-c", script}, options).finish();
	EXPECT_EQ(run.status, 1) << run.err;
	EXPECT_NE(run.err.find("bridge: cannot open /dev/uinput: No such file or directory (the kernel's uinput module "
			       "is not loaded: 'modprobe uinput'"),
		  std::string::npos)
		<< run.err;
}

// Waiting for the pen asks nothing of X: each attach runs the library's
// xrandr pipeline, and plain xrandr makes an X server probe its monitors.
// The bridge attaches again when a node comes, and still finds a pen
// plugged in later. Its /dev has no uinput, so it stops once attached.
TEST(BridgeCommand, WaitsForThePenWithoutRunningXrandr)
{
	REQUIRE_OR_FAIL(system("unshare -m true 2>/dev/null") == 0, "cannot make a mount namespace here");
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	const std::string plug = dir.path() + "/plug";
	// The digitizer is preloaded into the tool alone: unshare and sh are
	// not built with the sanitizers a test build's preload may carry.
	std::string script = "mount --make-rprivate / && mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 && exec "
			     "env LD_PRELOAD=" PENDISPLAY_VIRTUAL_LIBRARY " " +
			     std::string(PENDISPLAY_TOOL) + " bridge --screen 3840x1080";
	SpawnOptions options;
	options.settings = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"PENDISPLAY_VIRTUAL_PLUG_ON", plug}, {"DISPLAY", "-"}};
	SpawnedProcess bridge("/usr/bin/unshare", {"-m", "sh", "-c", script}, options);
	ASSERT_TRUE(bridge.wait_for_err("bridge: no pen display yet; waiting for it")) << bridge.err();
	size_t waiting = xrandr.runs();
	// The span in which a bridge that looked once a second would have run
	// xrandr three times more; a slow machine only makes it fewer.
	std::this_thread::sleep_for(std::chrono::milliseconds(3500));
	EXPECT_EQ(xrandr.runs(), waiting);
	write_file(plug, "");
	EXPECT_TRUE(bridge.wait_for_err("bridge: pen attached; monitor 1920x1080+1920+0")) << bridge.err();
	ProcessRun run = bridge.finish();
	EXPECT_EQ(run.status, 1) << run.err;
	EXPECT_NE(run.err.find("bridge: cannot open /dev/uinput"), std::string::npos) << run.err;
}
