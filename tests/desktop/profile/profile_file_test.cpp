// Which file is the pen's profile: named for the monitor, else its connector, and the connector's file taken over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "output_capture.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "temp_dir.h"

using profile::PenProfile;

namespace {

const MonitorIdentity lg = {"GSM", "LG ULTRAFINE", "0001E240"};
const MonitorIdentity xga = {"LNX", "Linux XGA", ""};

// A profile folder of the test's own.
class PenProfileChoice : public ::testing::Test {
protected:
	void SetUp() override
	{
		setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
		folder_ = dir_.path() + "/pendisplay";
		mkdir(folder_.c_str(), 0700);
	}
	std::string file(const std::string &name) const { return folder_ + "/" + name; }
	bool exists(const std::string &name) const { return access(file(name).c_str(), F_OK) == 0; }

	TempDir dir_;
	std::string folder_;
};

// A compositor that lists what the test gives it.
class ListedCompositor : public Compositor {
public:
	explicit ListedCompositor(std::vector<CompositorOutput> outputs) : outputs_(std::move(outputs)) {}
	const char *name() const override { return "listed"; }
	bool outputs(std::vector<CompositorOutput> &out, std::string &) override
	{
		out = outputs_;
		return true;
	}
	bool map_tablet(const TabletDevice &, const CompositorOutput &, std::string &) override { return false; }

private:
	std::vector<CompositorOutput> outputs_;
};

} // namespace

TEST_F(PenProfileChoice, NamesTheMonitorElseTheConnectorAndSaysWhy)
{
	struct Row {
		const char *what, *connector;
		std::vector<ConnectedMonitor> connected;
		const char *name, *why;
	} rows[] = {
		{"the monitor's identity", "HDMI-1", {{"HDMI-1", lg}, {"DP-2", xga}}, "2f52:6621@monitor-GSM-LG_ULTRAFINE-0001E240.conf", ""},
		{"no serial", "DP-2", {{"HDMI-1", lg}, {"DP-2", xga}}, "2f52:6621@monitor-LNX-Linux_XGA.conf", ""},
		{"no EDID", "DP-2", {{"HDMI-1", lg}, {"DP-2", {}}}, "2f52:6621@DP-2.conf", "no EDID"},
		{"two monitors alike", "DP-2", {{"DP-1", xga}, {"DP-2", xga}}, "2f52:6621@DP-2.conf", "the monitor on DP-1 has the same identity"},
		{"a connector not connected", "DP-5", {{"HDMI-1", lg}}, "2f52:6621@DP-5.conf", "not connected"},
		{"no connector", "", {{"HDMI-1", lg}}, "2f52:6621@unnamed.conf", ""},
		{"no list (no X display)", "HDMI-1", {}, "2f52:6621@HDMI-1.conf", "no list of monitors"},
	};
	for (const Row &row : rows) {
		PenProfile p = profile::profile_for(0x2f52, 0x6621, row.connector, row.connected);
		EXPECT_EQ(p.path, file(row.name)) << row.what;
		EXPECT_EQ(p.connector, row.connector) << row.what;
		EXPECT_EQ(p.connector_why, row.why) << row.what;
		EXPECT_EQ(p.monitor.empty(), *row.why || !*row.connector) << row.what;
		EXPECT_EQ(p.old_path, "") << row.what;
	}
}

TEST_F(PenProfileChoice, TheSameMonitorOnAnotherConnectorHasTheSameFile)
{
	PenProfile hdmi = profile::profile_for(0x2f52, 0x6621, "HDMI-1", {{"HDMI-1", lg}});
	PenProfile dock = profile::profile_for(0x2f52, 0x6621, "DP-5", {{"eDP-1", xga}, {"DP-5", lg}});
	EXPECT_EQ(hdmi.path, dock.path);
	EXPECT_EQ(profile::monitor_words(dock), "GSM LG ULTRAFINE 0001E240 on DP-5");
	EXPECT_EQ(profile::monitor_words(profile::profile_for(0x2f52, 0x6621, "DP-2", {{"DP-2", {}}})), "DP-2 (no EDID)");
}

// The name stays one file in the folder, readable, and never a connector's.
TEST(MonitorFileName, KeepsTheNameSafeAndBounded)
{
	struct Row {
		MonitorIdentity monitor;
		std::string name;
	} rows[] = {
		{{"GSM", "LG ULTRAFINE", "0001E240"}, "05af:0061@monitor-GSM-LG_ULTRAFINE-0001E240.conf"},
		{{"DEL", "../DELL-U2720Q", "a/b"}, "05af:0061@monitor-DEL-.._DELL_U2720Q-a_b.conf"},
		{{"Goldstar Company Ltd", "203D", ""}, "05af:0061@monitor-Goldstar_Company_Ltd-203D.conf"},
		{{std::string(200, 'v'), std::string(200, 'p'), std::string(200, 's')},
		 "05af:0061@monitor-" + std::string(40, 'v') + "-" + std::string(40, 'p') + "-" + std::string(40, 's') +
			 ".conf"},
	};
	for (const Row &row : rows) {
		std::string name = profile::monitor_file_name(0x05af, 0x0061, row.monitor);
		EXPECT_EQ(name, row.name);
		EXPECT_EQ(name.find('/'), std::string::npos);
		EXPECT_LT(name.size(), 200u);
	}
}

// The profile kept for the connector moves to the monitor's name on first
// use, whole and once; a file of the monitor's already there is never
// replaced.
TEST_F(PenProfileChoice, TakesTheConnectorsFileOverOnceAndNeverReplacesOne)
{
	const std::string old_name = "2f52:6621@HDMI-1.conf", new_name = "2f52:6621@monitor-GSM-LG_ULTRAFINE-0001E240.conf";
	const std::string text = "# mine\nrotation = left\ncalibration = 1 0 0.01 0 1 0\n";
	write_file(file(old_name), text);
	chmod(file(old_name).c_str(), 0640);
	PenProfile p = profile::profile_for(0x2f52, 0x6621, "HDMI-1", {{"HDMI-1", lg}});
	EXPECT_EQ(p.path, file(new_name));
	EXPECT_EQ(p.old_path, file(old_name));
	EXPECT_EQ(p.current(), file(old_name));
	Captured said = capture_output([&] { profile::take_over(p, "test"); });
	EXPECT_EQ(said.err, "test: profile " + file(new_name) + " taken over from " + file(old_name) +
				    ", the file of its connector\n");
	EXPECT_EQ(p.current(), file(new_name));
	EXPECT_FALSE(exists(old_name));
	EXPECT_EQ(read_file(file(new_name)), text);
	struct stat st;
	ASSERT_EQ(stat(file(new_name).c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0640u);
	// Used again, on another connector: nothing more to take, nothing said.
	PenProfile again = profile::profile_for(0x2f52, 0x6621, "DP-5", {{"DP-5", lg}});
	EXPECT_EQ(again.old_path, "");
	said = capture_output([&] { profile::take_over(again, "test"); });
	EXPECT_EQ(said.err, "");

	// The monitor's file is there beside a connector's: it is the profile,
	// and the connector's stays as it is.
	write_file(file("2f52:6621@DP-5.conf"), "rotation = right\n");
	PenProfile both = profile::profile_for(0x2f52, 0x6621, "DP-5", {{"DP-5", lg}});
	EXPECT_EQ(both.old_path, "");
	EXPECT_EQ(both.current(), file(new_name));
	profile::take_over(both, "test");
	EXPECT_EQ(read_file(file(new_name)), text);
	EXPECT_EQ(read_file(file("2f52:6621@DP-5.conf")), "rotation = right\n");
}

// Between the choice and the take-over another program made the monitor's
// file: it stays, and becomes the profile.
TEST_F(PenProfileChoice, ATakeOverRacedByAnotherLeavesBothFiles)
{
	write_file(file("2f52:6621@DP-2.conf"), "rotation = left\n");
	PenProfile p = profile::profile_for(0x2f52, 0x6621, "DP-2", {{"DP-2", xga}});
	ASSERT_EQ(p.old_path, file("2f52:6621@DP-2.conf"));
	write_file(p.path, "rotation = inverted\n");
	Captured said = capture_output([&] { profile::take_over(p, "test"); });
	EXPECT_EQ(said.err, "");
	EXPECT_EQ(p.current(), file("2f52:6621@monitor-LNX-Linux_XGA.conf"));
	EXPECT_EQ(read_file(p.path), "rotation = inverted\n");
	EXPECT_EQ(read_file(file("2f52:6621@DP-2.conf")), "rotation = left\n");
}

// Under a compositor its outputs and words name the file, in X's terms.
TEST_F(PenProfileChoice, UnderACompositorItsOutputsNameTheMonitor)
{
	ListedCompositor sway({{"Virtual-1", {0, 0, 1920, 1080}, 1, 0, 0, "LNX", "Linux FHD", ""},
			       {"Virtual-2", {1920, 0, 1024, 768}, 1, 0, 0, "LNX", "Linux XGA", "0x00000000"}});
	std::vector<XOutput> x = {{"XWAYLAND0", true, {1920, 0, 1024, 768}, 0, 0, 0}};
	std::vector<ConnectedMonitor> x_monitors = {{"XWAYLAND0", {}}};
	PenProfile p =
		profile::pen_profile(0x2f52, 0x6621, {1920, 0, 1024, 768}, x, x_monitors, &sway, "", [] { return ""; });
	EXPECT_EQ(p.connector, "Virtual-2");
	EXPECT_EQ(p.path, file("2f52:6621@monitor-LNX-Linux_XGA.conf"));
	EXPECT_EQ(p.old_path, "");
	// The file of before, named for Xwayland's output, is the one taken
	// over; the connector's own wins where there is one.
	write_file(file("2f52:6621@XWAYLAND0.conf"), "rotation = left\n");
	p = profile::pen_profile(0x2f52, 0x6621, {1920, 0, 1024, 768}, x, x_monitors, &sway, "", [] { return ""; });
	EXPECT_EQ(p.old_path, file("2f52:6621@XWAYLAND0.conf"));
	write_file(file("2f52:6621@Virtual-2.conf"), "rotation = right\n");
	p = profile::pen_profile(0x2f52, 0x6621, {1920, 0, 1024, 768}, x, x_monitors, &sway, "", [] { return ""; });
	EXPECT_EQ(p.old_path, file("2f52:6621@Virtual-2.conf"));
	// Without a compositor RandR's output names it (here without EDID).
	PenProfile under_x =
		profile::pen_profile(0x2f52, 0x6621, {1920, 0, 1024, 768}, x, x_monitors, nullptr, "", [] { return ""; });
	EXPECT_EQ(under_x.path, file("2f52:6621@XWAYLAND0.conf"));
	EXPECT_EQ(under_x.connector_why, "no EDID");
}
