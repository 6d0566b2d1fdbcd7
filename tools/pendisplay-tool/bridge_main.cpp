// The bridge's entry point in pendisplay-tool: options, the library's output, the run.
#include <unistd.h>

#include <cstdio>

#include "bridge.h"
#include "tool.h"

int bridge_main(int argc, char **argv)
{
	std::vector<std::string> args(argv + 2, argv + argc);
	for (const std::string &a : args)
		if (a == "--help" || a == "-h") {
			printf("usage: pendisplay-tool %s\n", bridge_usage());
			return 0;
		}
	BridgeSettings s;
	std::string error;
	if (!parse_bridge_options(args, s, error)) {
		fprintf(stderr, "bridge: %s\n", error.c_str());
		return 2;
	}
	route_library_output(s.verbose);
	int rc = command_bridge(s);
	fflush(tool_out());
	fflush(stderr);
	// The reader thread runs until the process ends; leave without
	// destroying what it might still touch.
	_exit(rc);
}
