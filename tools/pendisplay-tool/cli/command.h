// What a command of pendisplay-tool is: its entry in the command table, its options, what it was given.
#ifndef PENDISPLAY_TOOL_CLI_COMMAND_H
#define PENDISPLAY_TOOL_CLI_COMMAND_H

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
	exit_cancelled = 5, // the user left (calibrate: Esc, the window closed)
};

// The kinds of option value the parser checks before a command runs.
enum class ValueKind {
	none,     // a flag
	text,     // any text
	positive, // a number greater than 0
	count,    // an integer greater than 0
	whole,    // an integer from low to high
	size,     // WIDTHxHEIGHT in pixels
};

struct OptionSpec {
	const char *name;
	ValueKind kind;
	const char *value_name; // shown in help; nullptr for a flag
	const char *help;
	long low = 0, high = 0; // whole: the range taken
};

// What a command line asked for, validated against the command's options.
struct Options {
	std::string command;
	std::vector<std::string> args;             // positional arguments after the command
	std::set<std::string> given;               // names of the options on the line
	std::map<std::string, std::string> values; // option name -> its (last) value
	std::map<std::string, double> numbers;     // the same, for options with a number
	int width = 0, height = 0;                 // the value of a size option
	bool verbose = false;

	bool has(const std::string &name) const { return given.count(name) != 0; }
	std::string text(const std::string &name, const std::string &fallback = "") const
	{
		auto v = values.find(name);
		return v == values.end() ? fallback : v->second;
	}
	double number(const std::string &name, double fallback = 0) const
	{
		auto v = numbers.find(name);
		return v == numbers.end() ? fallback : v->second;
	}
};

// One entry a command: adding a command is adding one of these, in a file
// of its own under commands/, and its name to the table in main.cpp.
struct CommandSpec {
	const char *name;
	int (*run)(const Options &);
	const char *synopsis;            // after "pendisplay-tool "
	const char *description;         // indented lines under the synopsis
	std::vector<OptionSpec> options; // the options it takes, beside the global ones
	int min_args = 0;
	int max_args = 0;
};

// The options several commands take, stated once.
inline constexpr OptionSpec json_option = {"json", ValueKind::none, nullptr, "write JSON"};
inline constexpr OptionSpec wait_option = {"wait", ValueKind::none, nullptr,
					   "wait for a pen display that is not there yet"};
inline constexpr OptionSpec seconds_option = {"seconds", ValueKind::positive, "N", "stop after N seconds"};
inline constexpr OptionSpec count_option = {"count", ValueKind::count, "N", "stop after N pen points"};

#endif
