// The bridge's options: one table, read by the tool's parser, its help and the bridge's settings.
#include "bridge/options.h"

#include "cli/command_line.h"

// Built on the first call and shared afterwards, so the reference stays valid for later callers.
// The two numbers that end a row are the smallest and largest value accepted.
const std::vector<OptionSpec> &bridge_options()
{
	// clang-format off
	static const std::vector<OptionSpec> table = {
		{"pressure-max", ValueKind::whole, "N", "ABS_PRESSURE's maximum (default: the device's levels - 1)", 1, 65535},
		{"tip-threshold", ValueKind::whole, "N", "touching while the raw pressure is above N (default: the profile's, else 0)", 0, 65535},
		{"proximity-timeout", ValueKind::whole, "MS", "out of proximity after MS without a point (default: the profile's, else 100)", 1, 60000},
		{"no-touch", ValueKind::none, nullptr, "hover only, never touch"},
		{"output", ValueKind::text, "NAME", "map onto this xrandr output (default: the profile's, else the library's choice)"},
		{"screen", ValueKind::size, "WxH", "the desktop's size when no X display is reachable"},
		{"once", ValueKind::whole, "N", "stop after N points", 1, 1L << 40},
		{"verbose", ValueKind::none, nullptr, "one line a frame, and the library's own lines, on standard error"},
	};
	// clang-format on
	return table;
}

BridgeSettings bridge_settings(const Options &o)
{
	// The struct's own defaults serve as the fallbacks below, so an option left out keeps the
	// value declared in BridgeSettings.
	BridgeSettings s;
	s.pressure_max = int(o.number("pressure-max", s.pressure_max));
	s.tip_threshold = int(o.number("tip-threshold", s.tip_threshold));
	s.proximity_timeout_ms = int(o.number("proximity-timeout", s.proximity_timeout_ms));
	// The count passes through a double, which holds whole numbers exactly up to 2^53, well above
	// the table's limit of 2^40.
	s.once = long(o.number("once", double(s.once)));
	s.touch = !o.has("no-touch");
	s.output = o.text("output");
	s.verbose = o.verbose;
	// Tells an explicit --tip-threshold 0 from the default 0, which the value alone cannot.
	s.given = o.given;
	if (o.has("screen")) {
		s.screen_width = o.width;
		s.screen_height = o.height;
	}
	return s;
}

// On failure s is left as the caller passed it; on success it is replaced whole, not merged.
bool parse_bridge_options(const std::vector<std::string> &args, BridgeSettings &s, std::string &error)
{
	CommandSpec bridge = {"bridge", nullptr, "", "", bridge_options()};
	Options o;
	if (!parse_command_options(bridge, args, o, error))
		return false;
	s = bridge_settings(o);
	return true;
}
