// The profile in the bridge's settings: the options that win over the file, and a threshold that never touches.
#include <gtest/gtest.h>

#include "bridge/profile_settings.h"

// Merges a profile with the bridge's options through profile_settings and checks which side wins.
// The option names listed in given decide, not the values, because BridgeSettings holds defaults
// even when nothing was asked for. The merged threshold is then held against the pressure range,
// and one that could never touch is replaced and reported.
TEST(ProfileSettings, OptionsGivenWinAndSaySo)
{
	profile::Profile p;
	p.tip_threshold = 50;
	p.proximity_timeout_ms = 400;
	p.output = "DP-2";
	BridgeSettings none;
	// Nothing is listed in given, so the defaults 0 and 100 in none must not displace the
	// profile's 50 and 400.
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
		// A range_max of -1 leaves the top to the pen's own maximum, 2047 here: 3000 is past it
		// and falls back to 0, while 1200 against 30..1000 falls back to 30.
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
		// The value and its name in given go together; without the name the option would not count
		// as set.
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
	// The threshold must be below the top of the range, so 2046 is the highest that passes for
	// 2047.
	s.tip_threshold = 2046;
	EXPECT_EQ(option_threshold_problem(s, 2047), "");
}
