// pendisplay-tool: checks and watches a pen display through libpendisplay, as a host does.
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

#include "bridge.h"
#include "tool.h"

namespace {

struct Command {
	int (*run)(const Options &);
	const char *usage;
};

const std::map<std::string, Command> commands = {
	{"status", {command_status, "status [--json] [--verbose]\n"
				    "  Attach and show the node, the monitor geometry and the device record.\n"
				    "  Exit 0 when attached, 1 when not."}},
	{"watch", {command_watch, "watch [--seconds N] [--count N] [--record FILE] [--verbose]\n"
				  "  Print each pen point (ms, x, y, pressure) until Ctrl-C, then a summary.\n"
				  "  --record FILE also writes the raw reports as a recording."}},
	{"log", {command_log, "log [--seconds N] [--count N] [--verbose]\n"
			      "  Like watch, and append each point to so.log in the working directory."}},
	{"draw", {command_draw, "draw --out FILE.png [--seconds N] [--idle-ms MS] [--verbose]\n"
				"  Watch until the pen has been up for MS (default 1500) after writing,\n"
				"  then render the strokes over the monitor's rectangle."}},
	{"mode", {command_mode, "mode 0|1 [--verbose]\n"
				"  Send the pen/mouse mode command and show the selector byte sent."}},
	{"probe", {command_probe, "probe --yes [--verbose]\n"
				  "  Run the feature-report probe: it writes feature report 9 and an\n"
				  "  output report to the device, so it wants --yes."}},
};

void usage(FILE *to)
{
	fprintf(to, "usage: pendisplay-tool COMMAND [OPTIONS]   (COMMAND --help for more)\n\ncommands:\n");
	for (auto &[name, c] : commands)
		fprintf(to, "  %s\n", c.usage);
}

bool parse(int argc, char **argv, Options &o, bool &help)
{
	for (int i = 2; i < argc; i++) {
		std::string a = argv[i];
		auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
		const char *v = nullptr;
		if (a == "--help" || a == "-h")
			help = true;
		else if (a == "--json")
			o.json = true;
		else if (a == "--verbose")
			o.verbose = true;
		else if (a == "--yes")
			o.yes = true;
		else if (a == "--seconds" && (v = value()))
			o.seconds = atof(v);
		else if (a == "--count" && (v = value()))
			o.count = atol(v);
		else if (a == "--idle-ms" && (v = value()))
			o.idle_ms = atof(v);
		else if (a == "--out" && (v = value()))
			o.out = v;
		else if (a == "--record" && (v = value()))
			o.record = v;
		else if (a.rfind("--", 0) != 0)
			o.args.push_back(a);
		else {
			fprintf(stderr, "unknown option or missing value: %s\n", a.c_str());
			return false;
		}
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
		usage(argc < 2 ? stderr : stdout);
		return argc < 2 ? 2 : 0;
	}
	if (!strcmp(argv[1], "bridge"))
		return bridge_main(argc, argv);
	auto it = commands.find(argv[1]);
	if (it == commands.end()) {
		fprintf(stderr, "unknown command: %s\n", argv[1]);
		usage(stderr);
		return 2;
	}
	Options o;
	bool help = false;
	if (!parse(argc, argv, o, help))
		return 2;
	if (help) {
		printf("usage: pendisplay-tool %s\n", it->second.usage);
		return 0;
	}
	route_library_output(o.verbose);
	int rc = it->second.run(o);
	fflush(tool_out());
	// The reader thread runs until the process ends; leave without
	// destroying what it might still touch.
	_exit(rc);
}
