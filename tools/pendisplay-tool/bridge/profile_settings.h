// What the bridge takes from the pen's profile, its command line winning where it gives the same.
#ifndef PENDISPLAY_TOOL_BRIDGE_PROFILE_SETTINGS_H
#define PENDISPLAY_TOOL_BRIDGE_PROFILE_SETTINGS_H

#include <string>
#include <vector>

#include "bridge/options.h"
#include "outputs/point_map.h"
#include "profile/pressure_feel.h"
#include "profile/profile.h"

struct ProfileSettings {
	ProfileMap map;
	PressureFeel feel;
	int proximity_timeout_ms = 0;
	std::string output; // the output asked for: --output, else the profile's; empty: the library's choice
	bool output_from_profile = false;
	// One line a key that an option given on the command line overrides:
	// key, then the words ("--tip-threshold 300 wins over the profile's tip-threshold 50").
	std::vector<std::pair<std::string, std::string>> overridden;
	// Why the threshold in force could never touch, and what applies instead.
	std::string problem;
};

// device_max: the pen's raw pressure maximum.
ProfileSettings profile_settings(const profile::Profile &p, const BridgeSettings &s, int device_max);
// Why an option's threshold never touches this pen (its own range); empty when it does.
std::string option_threshold_problem(const BridgeSettings &s, int device_max);

#endif
