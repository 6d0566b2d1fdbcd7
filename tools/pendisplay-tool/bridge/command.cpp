// The bridge's entry in pendisplay-tool: the tool's parsed options become the bridge's settings.
#include "bridge/command.h"

#include <cstdio>

#include "bridge/bridge.h"

namespace {

const char synopsis[] = "bridge [--pressure-max N] [--tip-threshold N] [--proximity-timeout MS]\n"
			"         [--no-touch] [--screen WxH] [--once N]";
const char description[] =
	"  Write the pen to a uinput tablet, 'pendisplay pen', that maps onto the pen's\n"
	"  monitor of the X desktop, with pressure; follows the pen through unplug and\n"
	"  replug and the screen through layout changes. Runs until SIGTERM or Ctrl-C,\n"
	"  then removes the device; logs on standard error, --verbose one line a frame.\n"
	"  --once N stops after N points; --no-touch hovers only; --screen gives the\n"
	"  desktop's size where no X display is reachable.";

int run(const Options &o)
{
	// The tool's parser took the options apart; the bridge's own parser
	// checks their values.
	std::vector<std::string> args;
	for (const auto &[name, value] : o.values)
		args.push_back("--" + name + "=" + value);
	if (o.has("no-touch"))
		args.push_back("--no-touch");
	if (o.verbose)
		args.push_back("--verbose");
	BridgeSettings s;
	std::string error;
	if (!parse_bridge_options(args, s, error)) {
		fprintf(stderr, "pendisplay-tool: %s\n", error.c_str());
		return exit_usage;
	}
	return command_bridge(s);
}

} // namespace

const CommandSpec bridge_command = {"bridge", run, synopsis, description, {"pressure-max", "tip-threshold", "proximity-timeout", "no-touch", "screen", "once"}};
