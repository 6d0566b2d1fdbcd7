// pendisplay-tool bridge: its entry in the command table; its options are the bridge's own.
#include "commands/bridge.h"

#include "bridge/bridge.h"
#include "bridge/options.h"

namespace {

// Puts the bridge into the tool's command table: run turns the parsed options into the bridge's
// settings, and what command_bridge returns becomes the command's result.
const char synopsis[] = "bridge [--pressure-max N] [--tip-threshold N] [--proximity-timeout MS]\n"
			"         [--no-touch] [--output NAME] [--screen WxH] [--once N]";
const char description[] =
	"  Write the pen to a uinput tablet, 'pendisplay pen', that maps onto the pen's\n"
	"  monitor of the X desktop, with pressure; follows the pen through unplug and\n"
	"  replug and the screen through layout changes. Runs until SIGTERM or Ctrl-C,\n"
	"  then removes the device; logs on standard error, --verbose one line a frame.\n"
	"  --once N stops after N points; --no-touch hovers only; --screen gives the\n"
	"  desktop's size where no X display is reachable; --output maps the pen onto\n"
	"  that output instead of the library's choice. A turned output turns the pen.\n"
	"  It applies the pen's profile (see config) and a change to it at once.";

int run(const Options &o)
{
	return command_bridge(bridge_settings(o));
}

} // namespace

const CommandSpec bridge_command = {"bridge", run, synopsis, description, bridge_options()};
