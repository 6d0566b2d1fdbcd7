// The profile in the bridge: calibration and turn composed on the output, and the options that win over the file.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "outputs/point_map.h"
#include "bridge/profile_settings.h"
#include "profile/profile_watch.h"
#include "temp_dir.h"

using profile::Affine;
using profile::Rotation;

namespace {

struct Pixel {
	int x, y;
	bool operator==(const Pixel &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Pixel &p) { return os << p.x << "," << p.y; }

Pixel mapped(const OutputMap &m, const ProfileMap &pm, Pixel p)
{
	Pixel out;
	map_point(m, pm, p.x, p.y, out.x, out.y);
	return out;
}

// The library's rectangle is the pen's monitor at +1920+0.
const Rect library = {1920, 0, 1920, 1080};
const Pixel corners_and_centre[] = {{1920, 0}, {3839, 0}, {1920, 1079}, {3839, 1079}, {2880, 540}};

} // namespace

TEST(ProfileMap, CalibrationThenTurnOnCornersAndCentre)
{
	const OutputMap plain(library, library, OutputRotation::normal);
	// Onto a 1080x1920 output turned left: the calibration works on the
	// output as it shows the picture, after its own turn.
	const Rect tall = {0, 0, 1080, 1920};
	const OutputMap turned(library, tall, OutputRotation::left);
	const Affine identity, shift_right{1, 0, 0.1, 0, 1, 0}, half_width{0.5, 0, 0, 0, 1, 0},
		shear{1, 0.2, 0, 0, 1, 0}, shift_left{1, 0, -0.5, 0, 1, 0};
	struct {
		const char *name;
		const OutputMap &map;
		ProfileMap profile;
		Pixel in, out;
	} cases[] = {
		{"turned left by the profile, top left", plain, {identity, Rotation::left}, {1920, 0}, {3839, 0}},
		{"turned left by the profile, top right", plain, {identity, Rotation::left}, {3839, 0}, {3839, 1079}},
		{"turned left by the profile, bottom left", plain, {identity, Rotation::left}, {1920, 1079}, {1920, 0}},
		{"turned left by the profile, centre", plain, {identity, Rotation::left}, {2880, 540}, {2880, 540}},
		{"turned right by the profile, top left", plain, {identity, Rotation::right}, {1920, 0}, {1920, 1079}},
		{"inverted by the profile, top left", plain, {identity, Rotation::inverted}, {1920, 0}, {3839, 1079}},
		{"shifted a tenth right, centre", plain, {shift_right, Rotation::normal}, {2880, 540}, {3072, 540}},
		{"shifted a tenth right, top right stays on the edge", plain, {shift_right, Rotation::normal}, {3839, 0}, {3839, 0}},
		{"sheared, bottom left", plain, {shear, Rotation::normal}, {1920, 1079}, {2304, 1079}},
		// Calibrated first, then turned: half the width, then inverted.
		{"half width then inverted, top left", plain, {half_width, Rotation::inverted}, {1920, 0}, {3839, 1079}},
		{"half width then inverted, centre", plain, {half_width, Rotation::inverted}, {2880, 540}, {3360, 540}},
		{"half width then inverted, bottom right", plain, {half_width, Rotation::inverted}, {3839, 1079}, {2880, 0}},
		// The output's own turn comes before the calibration: the panel's
		// top edge a quarter in is the output's right edge, a quarter down.
		{"output turned left, shifted half left", turned, {shift_left, Rotation::normal}, {2400, 0}, {540, 480}},
		{"output turned left, turned back by the profile", turned, {identity, Rotation::right}, {2400, 0}, {270, 0}},
	};
	for (auto &c : cases)
		EXPECT_EQ(mapped(c.map, c.profile, c.in), c.out) << c.name;
}

// A calibration that moves nothing lands where the output's own map does,
// edges included, for every turn of the output.
TEST(ProfileMap, ANearIdentityCalibrationKeepsTheOutputsOwnPixels)
{
	const ProfileMap almost{{1, 0, 1e-12, 0, 1, 0}, Rotation::normal};
	ASSERT_FALSE(almost.plain());
	for (OutputRotation r : {OutputRotation::normal, OutputRotation::left, OutputRotation::inverted,
				 OutputRotation::right}) {
		bool quarter = r == OutputRotation::left || r == OutputRotation::right;
		Rect to = quarter ? Rect{0, 0, 768, 1366} : Rect{0, 0, 1366, 768};
		OutputMap m(library, to, r);
		for (Pixel p : corners_and_centre) {
			Pixel plain;
			m.map(p.x, p.y, plain.x, plain.y);
			EXPECT_EQ(mapped(m, almost, p), plain) << rotation_name(r) << " at " << p;
		}
		for (int x = 1920; x < 3840; x += 37)
			EXPECT_EQ(mapped(m, almost, {x, 333}), mapped(m, {}, {x, 333})) << rotation_name(r) << " at " << x;
	}
}

TEST(ProfileSettings, OptionsGivenWinAndSaySo)
{
	profile::Profile p;
	p.tip_threshold = 50;
	p.proximity_timeout_ms = 400;
	p.output = "DP-2";
	BridgeSettings none;
	ProfileSettings from_file = profile_settings(p, none, 2047);
	EXPECT_EQ(from_file.feel.threshold, 50);
	EXPECT_EQ(from_file.proximity_timeout_ms, 400);
	EXPECT_EQ(from_file.output, "DP-2");
	EXPECT_TRUE(from_file.output_from_profile);
	EXPECT_TRUE(from_file.overridden.empty());

	BridgeSettings given;
	given.tip_threshold = 300;
	given.proximity_timeout_ms = 150;
	given.output = "HDMI-1";
	given.given = {"tip-threshold", "proximity-timeout", "output"};
	ProfileSettings both = profile_settings(p, given, 2047);
	EXPECT_EQ(both.feel.threshold, 300);
	EXPECT_EQ(both.proximity_timeout_ms, 150);
	EXPECT_EQ(both.output, "HDMI-1");
	EXPECT_FALSE(both.output_from_profile);
	ASSERT_EQ(both.overridden.size(), 3u);
	EXPECT_EQ(both.overridden[0].second, "--tip-threshold 300 wins over the profile's tip-threshold 50");

	// An option the profile does not set overrides nothing.
	EXPECT_TRUE(profile_settings(profile::Profile(), given, 2047).overridden.empty());
}

TEST(ProfileSettings, AThresholdThatNeverTouchesFallsBackToTheRangesMinimum)
{
	struct {
		const char *name;
		int range_min, range_max, profile_threshold, option_threshold; // -1: not set
		int threshold;
		bool problem;
	} cases[] = {
		{"the profile's, fits", 0, -1, 100, -1, 100, false},
		{"the profile's, past the pen's own maximum", 0, -1, 3000, -1, 0, true},
		{"the option's, past the profile's range", 30, 1000, -1, 1200, 30, true},
		{"the option's, within the profile's range", 30, 1000, -1, 900, 900, false},
		{"none: the range's minimum", 30, 1000, -1, -1, 30, false},
	};
	for (auto &c : cases) {
		profile::Profile p;
		p.pressure_min = c.range_min;
		p.pressure_max = c.range_max;
		p.tip_threshold = c.profile_threshold;
		BridgeSettings s;
		if (c.option_threshold >= 0) {
			s.tip_threshold = c.option_threshold;
			s.given = {"tip-threshold"};
		}
		ProfileSettings out = profile_settings(p, s, 2047);
		EXPECT_EQ(out.feel.threshold, c.threshold) << c.name;
		EXPECT_EQ(!out.problem.empty(), c.problem) << c.name << ": " << out.problem;
	}
	BridgeSettings s;
	s.tip_threshold = 5000;
	s.given = {"tip-threshold"};
	EXPECT_EQ(option_threshold_problem(s, 2047),
		  "tip threshold 5000 is not below the pen's pressure range 0..2047 (the pen's own): the pen would never "
		  "touch");
	s.tip_threshold = 2046;
	EXPECT_EQ(option_threshold_problem(s, 2047), "");
}

namespace {

// Whether the watch reports its file. inotify queues an event when the
// change is made, so once a mark file written last is closed every
// earlier event is queued too, and the mark's own makes the watch readable.
bool reported(ProfileWatch &w, const std::string &mark)
{
	std::ofstream(mark) << "x";
	pollfd p = {w.fd(), POLLIN, 0};
	bool changed = poll(&p, 1, 5000) == 1 && w.changed();
	unlink(mark.c_str());
	return changed;
}

} // namespace

TEST(ProfileWatch, SeesTheFileSavedWrittenAndRemovedAndNothingElse)
{
	TempDir dir;
	std::string folder = dir.path() + "/cfg/pendisplay", file = folder + "/2f52:6621@HDMI-1.conf";
	std::string mark = folder + "/mark";
	ProfileWatch w;
	std::string error;
	// Neither the folder nor the one above it is there yet: the watch
	// makes nothing, and follows them as they come.
	ASSERT_TRUE(w.watch(file, error)) << error;
	struct stat st;
	EXPECT_NE(stat((dir.path() + "/cfg").c_str(), &st), 0) << "nothing is made";
	profile::Profile p;
	p.rotation = Rotation::left;
	ASSERT_TRUE(profile::save(file, p, error)) << error;
	pollfd made = {w.fd(), POLLIN, 0};
	ASSERT_EQ(poll(&made, 1, 5000), 1);
	EXPECT_TRUE(w.changed()) << "the folder above came";
	// Saved again, now that the folder is watched itself.
	ASSERT_TRUE(profile::save(file, p, error)) << error;
	EXPECT_TRUE(reported(w, mark)) << "saved: renamed over";
	std::ofstream(file) << "rotation = right\n";
	EXPECT_TRUE(reported(w, mark)) << "written in place";
	std::ofstream(folder + "/2f52:6621@DP-2.conf") << "rotation = right\n";
	EXPECT_FALSE(reported(w, mark)) << "another output's file";
	ASSERT_EQ(unlink(file.c_str()), 0);
	EXPECT_TRUE(reported(w, mark)) << "removed";
}

// A profile linked from elsewhere (a dotfile manager's): the watch follows
// the link to its target, where edits and saves happen, and follows the
// link anew when it is pointed elsewhere.
TEST(ProfileWatch, FollowsALinkedProfileToItsTarget)
{
	TempDir dir;
	std::string folder = dir.path() + "/cfg/pendisplay", file = folder + "/2f52:6621@HDMI-1.conf";
	std::string dotfiles = dir.path() + "/dotfiles", target = dotfiles + "/pen.conf", other = dotfiles + "/other.conf";
	std::string mark = folder + "/mark", error;
	ASSERT_TRUE(profile::make_folders(folder, error)) << error;
	ASSERT_TRUE(profile::make_folders(dotfiles, error)) << error;
	std::ofstream(target) << "rotation = left\n";
	std::ofstream(other) << "rotation = right\n";
	ASSERT_EQ(symlink("../../dotfiles/pen.conf", file.c_str()), 0);
	ProfileWatch w;
	ASSERT_TRUE(w.watch(file, error)) << error;
	std::ofstream(target) << "rotation = inverted\n";
	EXPECT_TRUE(reported(w, mark)) << "the target written in place";
	profile::Profile p;
	p.rotation = Rotation::right;
	ASSERT_TRUE(profile::save(file, p, error)) << error;
	EXPECT_TRUE(reported(w, mark)) << "saved through the link";
	ASSERT_EQ(unlink(file.c_str()), 0);
	ASSERT_EQ(symlink(other.c_str(), file.c_str()), 0);
	EXPECT_TRUE(reported(w, mark)) << "the link pointed elsewhere";
	std::ofstream(target) << "rotation = left\n";
	EXPECT_FALSE(reported(w, mark)) << "the old target is no longer the profile";
	std::ofstream(other) << "rotation = left\n";
	EXPECT_TRUE(reported(w, mark)) << "the new target written in place";
}
