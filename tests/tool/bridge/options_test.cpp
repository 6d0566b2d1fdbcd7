// The bridge's options: each value checked, the settings they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/options.h"

// Parses argument lists into BridgeSettings and checks both the verdict and the values. A table of
// lists comes first, pinning limits such as 65536 refused as a pressure maximum and 10ms refused
// rather than read as 10. Then one longer list has its values read back, and an empty list shows
// the defaults.
TEST(BridgeOptions, ValuesAreChecked)
{
	struct Row {
		std::vector<std::string> args;
		bool ok;
	} rows[] = {
		{{}, true},
		{{"--pressure-max", "1023", "--tip-threshold=5", "--proximity-timeout", "250"}, true},
		{{"--no-touch", "--verbose", "--once", "3", "--screen", "3840x1080"}, true},
		{{"--pressure-max", "0"}, false},
		{{"--pressure-max", "65536"}, false},
		{{"--tip-threshold", "-1"}, false},
		{{"--proximity-timeout", "0"}, false},
		{{"--proximity-timeout", "10ms"}, false},
		{{"--once", "0"}, false},
		{{"--once"}, false},
		{{"--screen", "3840"}, false},
		{{"--screen", "0x1080"}, false},
		{{"--screen", "3840x1080x2"}, false},
		{{"--frobnicate"}, false},
		{{"extra"}, false},
	};
	for (const Row &r : rows) {
		// Fresh for each row, so an error left by a refused row cannot fail the next.
		BridgeSettings s;
		std::string error, shown;
		for (const std::string &a : r.args)
			shown += a + " ";
		EXPECT_EQ(parse_bridge_options(r.args, s, error), r.ok) << shown << "-> " << error;
		EXPECT_EQ(error.empty(), r.ok) << shown;
	}
	BridgeSettings s;
	std::string error;
	// Mixes --name=value with --name value, as both spellings must reach the fields.
	ASSERT_TRUE(parse_bridge_options({"--pressure-max=1023", "--tip-threshold", "5", "--proximity-timeout=250",
					  "--no-touch", "--once", "3", "--screen", "3840x1080"},
					 s, error));
	EXPECT_EQ(s.pressure_max, 1023);
	EXPECT_EQ(s.tip_threshold, 5);
	EXPECT_EQ(s.proximity_timeout_ms, 250);
	EXPECT_FALSE(s.touch);
	EXPECT_EQ(s.once, 3);
	EXPECT_EQ(s.screen_width, 3840);
	EXPECT_EQ(s.screen_height, 1080);
	BridgeSettings defaults;
	ASSERT_TRUE(parse_bridge_options({}, defaults, error));
	// -1 stands for no maximum given.
	EXPECT_EQ(defaults.pressure_max, -1);
	EXPECT_EQ(defaults.tip_threshold, 0);
	EXPECT_EQ(defaults.proximity_timeout_ms, 100);
	EXPECT_TRUE(defaults.touch);
	EXPECT_EQ(defaults.once, 0);
}
