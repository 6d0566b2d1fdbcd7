// The bridge's options: their table, and the settings they make.
#ifndef PENDISPLAY_TOOL_BRIDGE_OPTIONS_H
#define PENDISPLAY_TOOL_BRIDGE_OPTIONS_H

#include <set>
#include <string>
#include <vector>

#include "cli/command.h"

struct BridgeSettings {
	int pressure_max = -1;          // ABS_PRESSURE's maximum; -1: the device record's levels - 1
	int tip_threshold = 0;          // touching while the pressure is above this
	int proximity_timeout_ms = 100; // out of proximity after this long without a point
	bool touch = true;              // false: hover only, never BTN_TOUCH
	bool verbose = false;           // one line a frame on standard error
	long once = 0;                  // stop after this many points; 0: never
	std::string output;             // the xrandr output to map onto; empty: the library's choice
	int screen_width = 0;           // the desktop's size when no X display is reachable
	int screen_height = 0;
	std::set<std::string> given; // the options on the command line: they win over the profile
};

// The options the bridge takes, with the ranges the parser checks.
const std::vector<OptionSpec> &bridge_options();
// The settings a command line parsed against bridge_options() asks for.
BridgeSettings bridge_settings(const Options &o);
// Parses the bridge's options (everything after "bridge"); on failure
// error says why.
bool parse_bridge_options(const std::vector<std::string> &args, BridgeSettings &s, std::string &error);

#endif
