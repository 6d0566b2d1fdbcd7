// What a command of pendisplay-tool is: its entry in the command table, the options it was given, its exit codes.
#ifndef PENDISPLAY_TOOL_COMMAND_H
#define PENDISPLAY_TOOL_COMMAND_H

#include <map>
#include <set>
#include <string>
#include <vector>

// Exit codes, the same for every command (and in the manual page).
enum ExitCode {
	exit_done = 0,
	exit_failed = 1,
	exit_usage = 2,
	exit_no_device = 3,
	exit_no_monitor = 4,
};

// What a command line asked for, validated.
struct Options {
	std::string command;
	std::vector<std::string> args;             // positional arguments after the command
	std::set<std::string> given;               // names of the options on the line
	std::map<std::string, std::string> values; // option name -> its (last) value

	bool json = false;
	bool verbose = false;
	bool yes = false;
	bool wait = false;
	double seconds = 0;                // 0: until interrupted
	long count = 0;                    // 0: no limit
	double idle_ms = 1500;             // draw: stop once the pen has been up this long
	std::string out;                   // draw: picture path
	std::string record;                // watch: recording path
	std::string format = "pendisplay"; // watch --record: pendisplay or hid-recorder

	bool has(const std::string &name) const { return given.count(name) != 0; }
};

// One entry a command: adding a command is adding one of these, in a file
// of its own under commands/, and its name to the table in main.cpp.
struct CommandSpec {
	const char *name;
	int (*run)(const Options &);
	const char *synopsis;              // after "pendisplay-tool "
	const char *description;           // indented lines under the synopsis
	std::vector<const char *> options; // the options it takes, beside the global ones
	int min_args = 0;
	int max_args = 0;
};

#endif
