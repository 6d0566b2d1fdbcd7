// The bridge's entry in pendisplay-tool: the tool's parsed options become the bridge's settings.
#include <cstdio>

#include "bridge.h"
#include "tool.h"

int command_bridge_line(const Options &o)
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
