// The tool's command line: the option table, the parser, the help it prints.
#ifndef PENDISPLAY_TOOL_COMMAND_LINE_H
#define PENDISPLAY_TOOL_COMMAND_LINE_H

#include <vector>

#include "common/command.h"

// The kinds of option value the parser checks before a command runs.
enum class ValueKind {
	none,     // a flag
	text,     // any text
	positive, // a number greater than 0
	count,    // an integer greater than 0
};

struct OptionSpec {
	const char *name;
	ValueKind kind;
	const char *value_name; // shown in help; nullptr for a flag
	const char *help;
};

const std::vector<OptionSpec> &option_table();
// Global options every command takes, before or after its name.
const std::vector<const char *> &global_options();

// Parses argv into o against the commands; returns -1 to go on, else the
// exit code (help, version, usage error: already printed).
int parse_command_line(int argc, char **argv, const std::vector<const CommandSpec *> &commands, Options &o);

#endif
