// The tool's command line: Qt's parser over the commands' own options, and the help it prints.
#ifndef PENDISPLAY_TOOL_CLI_COMMAND_LINE_H
#define PENDISPLAY_TOOL_CLI_COMMAND_LINE_H

#include <string>
#include <vector>

#include "cli/command.h"

// Parses argv into o against the commands; returns -1 to go on, else the
// exit code (help, version, usage error: already printed).
int parse_command_line(int argc, char **argv, const std::vector<const CommandSpec *> &commands, Options &o);
// Parses the arguments after one command's name; error says why not.
bool parse_command_options(const CommandSpec &c, const std::vector<std::string> &args, Options &o,
			   std::string &error);

#endif
