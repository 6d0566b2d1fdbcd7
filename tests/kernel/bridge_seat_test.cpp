// pendisplay-tool bridge on the real kernel following its logind session: the login1 stand-in switches the seat away and back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "bridge_support.h"
#include "kernel_devices.h"
#include "login1_bed.h"
#include "pen/kernel_nodes.h"
#include "stub_xrandr.h"

using namespace bridge_test;

namespace {

const std::vector<std::string> args = {"--screen", "3840x1080", "--proximity-timeout", "5000"};
const Event tool_in = {EV_KEY, BTN_TOOL_PEN, 1}, tool_out = {EV_KEY, BTN_TOOL_PEN, 0};
const Event touch_up = {EV_KEY, BTN_TOUCH, 0};

// Whether the process has this node open, from its descriptors in /proc.
bool holds_open(pid_t pid, const std::string &node)
{
	std::string folder = "/proc/" + std::to_string(pid) + "/fd";
	DIR *d = opendir(folder.c_str());
	if (!d)
		return false;
	bool found = false;
	while (dirent *e = readdir(d)) {
		char target[PATH_MAX];
		ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
		found = found || (n > 0 && std::string(target, size_t(n)) == node);
	}
	closedir(d);
	return found;
}

// The threads the process runs: one once the library's reader is gone.
size_t threads_of(pid_t pid)
{
	size_t n = 0;
	if (DIR *d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
		while (dirent *e = readdir(d))
			n += e->d_name[0] != '.';
		closedir(d);
	}
	return n;
}

NodeHold hold_of(const std::string &node)
{
	std::string why;
	return node_hold(node, why);
}

// Waits, with a deadline only a failure reaches, until the check holds.
template <typename Check> bool eventually(Check check)
{
	for (int i = 0; i < 500; i++) {
		if (check())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

// The pen with a kernel node of its own (hid-generic's evdev node, which
// the bridge holds back), the library's xrandr, and logind's stand-in on a
// system bus of the guest with two sessions on seat0: the bridge's "1",
// active, and another user's "2".
class BridgeSeat : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(login1.ready()) << login1.log();
		setenv("XDG_SESSION_ID", "1", 1);
		std::vector<std::string> nodes = kernel_input_nodes(pen.path());
		ASSERT_FALSE(nodes.empty()) << "hid-generic made no evdev node for the sized pen";
		kernel_node = nodes.front();
	}
	void TearDown() override { unsetenv("XDG_SESSION_ID"); }
	void inject(int x, int y, int pressure) { pen.inject(test_pen::report(uint16_t(x), uint16_t(y), uint16_t(pressure))); }

	Login1Bed login1{{"1", "2"}};
	kernel_hid::UhidDevice pen{test_pen::vendor, test_pen::product, test_pen::sized_descriptor()};
	StubXrandr xrandr{test_pen::desktop};
	std::string kernel_node;
};

// Without a system bus (the guest's plain boot) the bridge works as
// without logind and says so once, also across its restart after an unplug.
using BridgeNoLogind = BridgeSeat;

} // namespace

TEST_F(BridgeSeat, ASessionSwitchedAwayLeavesThePenToTheActiveOne)
{
	BridgeProcess bridge(args);
	std::string node = wait_for_device("pendisplay pen", 15000);
	ASSERT_FALSE(node.empty()) << bridge.log();
	EvdevReader reader(node);
	ASSERT_TRUE(reader.ok());
	ASSERT_TRUE(bridge.says("holding back the pen's kernel node " + kernel_node)) << bridge.log();
	EXPECT_EQ(hold_of(kernel_node), NodeHold::held);
	EXPECT_TRUE(holds_open(bridge.pid(), pen.path()));
	inject(5000, 3000, 300);
	ASSERT_EQ(reader.frames(1, 5000).size(), 1u) << bridge.log();

	// Another user's session takes the seat in the middle of a stroke.
	ASSERT_TRUE(login1.activate("2")) << login1.log();
	ASSERT_TRUE(bridge.says("bridge: the session is inactive; the pen and its tablet are left to the active session")) << bridge.log();
	// The stroke's proximity out goes to the tablet just before it is
	// removed: a reader finds the device gone (libinput ends the tool's
	// proximity with the device).
	EXPECT_TRUE(eventually([&] { return !holds_open(bridge.pid(), pen.path()); })) << bridge.log();
	EXPECT_TRUE(eventually([&] { return hold_of(kernel_node) == NodeHold::free; })) << bridge.log();
	// Nothing wakes it meanwhile: the library's reader, which would wake
	// every millisecond, is gone with the image that had it.
	EXPECT_TRUE(eventually([&] { return threads_of(bridge.pid()) == 1; })) << bridge.log();
	// The tablet goes: the active session's desktop lists no second pen.
	EXPECT_TRUE(eventually([&] { return wait_for_device("pendisplay pen", 0).empty(); })) << bridge.log();
	for (int i = 0; i < 20; i++)
		inject(6000 + 100 * i, 3000, 300);
	EXPECT_FALSE(holds_open(bridge.pid(), pen.path()));

	// Back: a tablet again, held nodes, points again; none of those that
	// came while away.
	ASSERT_TRUE(login1.activate("1")) << login1.log();
	ASSERT_TRUE(bridge.says("bridge: the session is active again; the pen is back")) << bridge.log();
	ASSERT_TRUE(bridge.says("bridge: pen back on ")) << bridge.log();
	std::string again = wait_for_device("pendisplay pen", 15000);
	ASSERT_FALSE(again.empty()) << bridge.log();
	EvdevReader back(again);
	ASSERT_TRUE(back.ok());
	EXPECT_EQ(hold_of(kernel_node), NodeHold::held);
	EXPECT_TRUE(holds_open(bridge.pid(), pen.path()));
	inject(12000, 6000, 0);
	std::vector<Frame> got = back.frames(1, 5000);
	ASSERT_EQ(got.size(), 1u) << show(got) << bridge.log();
	EXPECT_EQ(got[0].front(), tool_in) << show(got);
	EXPECT_EQ(bridge.stop(), 0) << bridge.log();
	EXPECT_NE(bridge.log().find("bridge: stopped after 2 points"), std::string::npos) << bridge.log();
}

// A bridge started while another session has the seat takes nothing until
// its own session is active.
TEST_F(BridgeSeat, StartedInAnInactiveSessionItWaitsForIt)
{
	ASSERT_TRUE(login1.activate("2")) << login1.log();
	BridgeProcess bridge(args);
	ASSERT_TRUE(bridge.says("bridge: the session is inactive; the pen and its tablet are left to the active session")) << bridge.log();
	EXPECT_FALSE(holds_open(bridge.pid(), pen.path()));
	EXPECT_EQ(hold_of(kernel_node), NodeHold::free);
	EXPECT_EQ(threads_of(bridge.pid()), 1u);
	EXPECT_EQ(wait_for_device("pendisplay pen", 0), "");
	ASSERT_TRUE(login1.activate("1")) << login1.log();
	ASSERT_TRUE(bridge.says("bridge: the session is active again; the pen is back")) << bridge.log();
	std::string node = wait_for_device("pendisplay pen", 15000);
	ASSERT_FALSE(node.empty()) << bridge.log();
	EvdevReader reader(node);
	ASSERT_TRUE(reader.ok());
	EXPECT_EQ(hold_of(kernel_node), NodeHold::held);
	inject(5000, 3000, 0);
	EXPECT_EQ(reader.frames(1, 5000).size(), 1u) << bridge.log();
}

TEST_F(BridgeNoLogind, SaysOnceThatThePenIsNotHandedOver)
{
	login1.stop_bus();
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
	BridgeProcess bridge(args);
	std::string node = wait_for_device("pendisplay pen", 15000);
	ASSERT_FALSE(node.empty()) << bridge.log();
	EvdevReader reader(node);
	ASSERT_TRUE(reader.ok());
	const std::string line = "bridge: no logind session; the pen is not handed over on a user switch";
	ASSERT_TRUE(bridge.says(line)) << bridge.log();
	inject(5000, 3000, 0);
	ASSERT_EQ(reader.frames(1, 5000).size(), 1u) << bridge.log();
	std::string path = pen.path();
	pen.unplug();
	ASSERT_TRUE(bridge.says("beginning anew")) << bridge.log();
	kernel_hid::UhidDevice again{test_pen::vendor, test_pen::product, test_pen::sized_descriptor()};
	ASSERT_TRUE(bridge.says("pen back on " + node)) << bridge.log();
	again.inject(test_pen::report(6000, 3000, 0));
	EXPECT_EQ(reader.frames(1, 5000).size(), 1u) << bridge.log();
	std::string log = bridge.log();
	EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}
