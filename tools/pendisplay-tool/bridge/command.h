// pendisplay-tool bridge: its entry in the command table.
#ifndef PENDISPLAY_TOOL_BRIDGE_COMMAND_H
#define PENDISPLAY_TOOL_BRIDGE_COMMAND_H

#include "common/command.h"

extern const CommandSpec bridge_command;

#endif
