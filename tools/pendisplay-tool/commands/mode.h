// pendisplay-tool mode: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_MODE_H
#define PENDISPLAY_TOOL_COMMANDS_MODE_H

#include "cli/command.h"

extern const CommandSpec mode_command;

#endif
