// The pen's profile file on mirrored outputs: every front end names the one the bridge reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "dummy_x.h"
#include "output_capture.h"
#include "pendisplay.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "temp_dir.h"
#include "tool_run.h"
#include "virtual_digitizer.h"

namespace {

XOutput output(const std::string &name, int x, int y, int width = 1920, int height = 1080)
{
	XOutput o;
	o.name = name;
	o.connected = true;
	o.rect = {x, y, width, height};
	return o;
}

// The profile files a front end's words name, by file name: "vvvv:pppp@NAME.conf".
std::set<std::string> files_named(const std::string &text)
{
	std::set<std::string> files;
	for (size_t at = text.find("@"); at != std::string::npos; at = text.find("@", at + 1)) {
		size_t end = text.find(".conf", at);
		if (at < 9 || end == std::string::npos || text[at - 5] != ':')
			continue;
		std::string name = text.substr(at - 9, end + 5 - (at - 9));
		if (name.find_first_of(" \n") == std::string::npos)
			files.insert(name);
	}
	return files;
}

} // namespace

TEST(PenProfileFile, OneRuleNamesTheOutput)
{
	const Rect library = {1920, 0, 1920, 1080};
	const std::vector<XOutput> mirrored = {output("DUMMY0", 0, 0), output("DUMMY1", 0, 0), output("DUMMY2", 1920, 0),
					       output("DUMMY3", 1920, 0)};
	XOutput dark = output("DUMMY2", 1920, 0);
	dark.rect.width = 0; // connected, no mode: no picture
	struct {
		const char *name;
		Rect library;
		std::vector<XOutput> outputs;
		std::string requested, expected;
		bool listing_asked;
	} rows[] = {
		{"--output wins", library, mirrored, "DUMMY7", "DUMMY7", false},
		{"RandR's output at the library's rectangle", library, {output("DUMMY0", 0, 0), output("HDMI-1", 1920, 0)}, "", "HDMI-1", false},
		{"mirrored there: the first RandR lists", library, mirrored, "", "DUMMY2", false},
		{"no X server: the library's own line", library, {}, "", "LISTED", true},
		{"RandR shows another layout: the library's own line", library, {output("DUMMY0", 0, 0)}, "", "LISTED", true},
		{"the output there shows no picture", library, {dark}, "", "LISTED", true},
		{"no monitor for the library: none", {}, mirrored, "", "", false},
	};
	for (const auto &row : rows) {
		bool asked = false;
		std::string name = profile::output_for_pen(row.library, row.outputs, row.requested, [&] {
			asked = true;
			return std::string("LISTED");
		});
		EXPECT_EQ(name, row.expected) << row.name;
		EXPECT_EQ(asked, row.listing_asked) << row.name;
	}
}

// Two monitors each mirrored: the library's first non-primary line sits at
// +0+0, so it takes its last line (DUMMY3), while RandR's first output at
// that rectangle is DUMMY2. Config and doctor once named DUMMY3's file
// while the bridge, calibrate and the window read DUMMY2's.
TEST(PenProfileFile, EveryFrontEndNamesTheBridgesFileOnMirroredOutputs)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed");
	DummyX x;
	ASSERT_TRUE(x.running());
	ASSERT_TRUE(x.place(1, "1920x1080", 0, 0)) << x.listing();
	ASSERT_TRUE(x.place(2, "1920x1080", 1920, 0)) << x.listing();
	ASSERT_TRUE(x.place(3, "1920x1080", 1920, 0)) << x.listing();
	TempDir config;
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"XDG_CONFIG_HOME", config.path()}};
	setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
	const std::string bridges = profile::file_name_for(test_pen::vendor, test_pen::product, "DUMMY2");
	// A line that is not taken in each candidate: the bridge and calibrate
	// then say which file they read (and calibrate stops before its window).
	ASSERT_EQ(mkdir((config.path() + "/pendisplay").c_str(), 0700), 0);
	for (const char *name : {"DUMMY2", "DUMMY3"})
		write_file(profile::path_for(test_pen::vendor, test_pen::product, name), "not a key\n");

	struct {
		const char *front_end;
		std::vector<std::string> args;
	} runs[] = {
		{"config", {"config", "list"}},
		{"doctor", {"doctor"}},
		{"doctor --json", {"doctor", "--json"}},
		{"calibrate", {"calibrate"}},
		{"bridge", {"bridge"}},
	};
	for (const auto &run : runs) {
		ProcessRun r = tool(run.args, pen);
		EXPECT_EQ(files_named(r.out + r.err), std::set<std::string>{bridges}) << run.front_end << "\n"
										      << r.out << r.err;
	}

	// The settings window edits the file its main names, in this process.
	virtual_hid::Bed bed;
	virtual_hid::Hidraw device = bed.hidraw(3, test_pen::vendor, test_pen::product);
	Captured attach = capture_output([] { ASSERT_EQ(GetDeviceStatus(), 1); });
	PenIds ids;
	ASSERT_TRUE(read_attached_pen(ids)) << attach.out;
	EXPECT_EQ(files_named(profile::pen_file(ids, "the window")), std::set<std::string>{bridges});
}
