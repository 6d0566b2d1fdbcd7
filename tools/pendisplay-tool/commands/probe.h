// pendisplay-tool probe: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_PROBE_H
#define PENDISPLAY_TOOL_COMMANDS_PROBE_H

#include "cli/command.h"

extern const CommandSpec probe_command;

#endif
