// pendisplay-tool draw: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_DRAW_H
#define PENDISPLAY_TOOL_COMMANDS_DRAW_H

#include "cli/command.h"

extern const CommandSpec draw_command;

#endif
