// pendisplay-tool bridge: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_BRIDGE_H
#define PENDISPLAY_TOOL_COMMANDS_BRIDGE_H

#include "cli/command.h"

extern const CommandSpec bridge_command;

#endif
