// pendisplay-tool: checks and watches a pen display through libpendisplay, as a host does.
#include <csignal>
#include <unistd.h>

#include "bridge.h"
#include "tool.h"

const std::vector<OptionSpec> &option_table()
{
	static const std::vector<OptionSpec> table = {
		{"help", ValueKind::none, nullptr, "show the command's options"},
		{"version", ValueKind::none, nullptr, "show the tool's version"},
		{"verbose", ValueKind::none, nullptr, "show the library's own lines on standard error"},
		{"json", ValueKind::none, nullptr, "write JSON"},
		{"yes", ValueKind::none, nullptr, "go ahead with writes to the device"},
		{"wait", ValueKind::none, nullptr, "wait for a pen display that is not there yet"},
		{"seconds", ValueKind::positive, "N", "stop after N seconds"},
		{"count", ValueKind::count, "N", "stop after N pen points"},
		{"idle-ms", ValueKind::positive, "MS", "stop once the pen has been up MS milliseconds (default 1500)"},
		{"out", ValueKind::text, "FILE", "the picture to write; its suffix names the format"},
		{"record", ValueKind::text, "FILE", "also write the raw reports to FILE as they come"},
		{"format", ValueKind::text, "FORMAT", "recording format: pendisplay (default) or hid-recorder"},
		{"pressure-max", ValueKind::text, "N", "ABS_PRESSURE's maximum (default: the device's levels - 1)"},
		{"tip-threshold", ValueKind::text, "N", "touching while the pressure is above N (default 0)"},
		{"proximity-timeout", ValueKind::text, "MS", "out of proximity after MS without a point (default 100)"},
		{"no-touch", ValueKind::none, nullptr, "hover only, never touch"},
		{"screen", ValueKind::text, "WxH", "the desktop's size when no X display is reachable"},
		{"once", ValueKind::text, "N", "stop after N points"},
	};
	return table;
}

const std::vector<const char *> &global_options()
{
	static const std::vector<const char *> names = {"verbose", "help"};
	return names;
}

// One command an entry, its help text laid out as it prints.
// clang-format off
const std::vector<CommandSpec> &command_table()
{
	static const std::vector<CommandSpec> table = {
		{"status", command_status, "status [--json]",
		 "  Attach and show the node, the monitor geometry (and the xrandr output it\n"
		 "  comes from) and the device record.",
		 {"json"}},
		{"doctor", command_doctor, "doctor [--json]",
		 "  Check the setup: every hidraw node, its permissions and users, the udev\n"
		 "  rule, the X display and its outputs, with advice for each problem.",
		 {"json"}},
		{"watch", command_watch, "watch [--seconds N] [--count N] [--json] [--wait] [--record FILE [--format F]]",
		 "  Print each pen point (ms, x, y, pressure) until Ctrl-C, then a summary;\n"
		 "  follows the pen through unplug and replug and the monitor through layout\n"
		 "  changes. --record FILE also writes the raw reports as they come.",
		 {"seconds", "count", "json", "wait", "record", "format"}},
		{"log", command_log, "log [--seconds N] [--count N] [--wait]",
		 "  Like watch, and append each point to so.log in the working directory.",
		 {"seconds", "count", "wait"}},
		{"draw", command_draw, "draw --out FILE [--seconds N] [--idle-ms MS] [--wait]",
		 "  Watch until the pen has been up for MS (default 1500) after writing,\n"
		 "  then render the strokes over the monitor's rectangle into FILE (.png,\n"
		 "  .jpg, .bmp, ...).",
		 {"out", "seconds", "idle-ms", "wait"}},
		{"mode", command_mode, "mode 0|1",
		 "  Send the pen/mouse mode command and show the selector byte sent.",
		 {}, 1, 1},
		{"probe", command_probe, "probe --yes",
		 "  Run the feature-report probe: it writes feature report 9 and an\n"
		 "  output report to the device, so it wants --yes.",
		 {"yes"}},
		{"bridge", command_bridge_line, bridge_synopsis, bridge_description,
		 {"pressure-max", "tip-threshold", "proximity-timeout", "no-touch", "screen", "once"}},
	};
	return table;
}
// clang-format on

int main(int argc, char **argv)
{
	// A closed pipe on standard output, or on a recording, is a write
	// error the tool reports, not a silent death.
	signal(SIGPIPE, SIG_IGN);
	Options o;
	int rc = parse_command_line(argc, argv, o);
	if (rc >= 0)
		return finish_tool_out(rc);
	route_library_output(o.verbose);
	for (const CommandSpec &c : command_table())
		if (o.command == c.name)
			rc = c.run(o);
	rc = finish_tool_out(rc);
	// The reader thread runs until the process ends; leave without
	// destroying what it might still touch.
	_exit(rc);
}
