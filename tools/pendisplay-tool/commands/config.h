// pendisplay-tool config: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_CONFIG_H
#define PENDISPLAY_TOOL_COMMANDS_CONFIG_H

#include "cli/command.h"

extern const CommandSpec config_command;

#endif
