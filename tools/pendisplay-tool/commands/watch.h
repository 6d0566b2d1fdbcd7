// pendisplay-tool watch: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_WATCH_H
#define PENDISPLAY_TOOL_COMMANDS_WATCH_H

#include "cli/command.h"

extern const CommandSpec watch_command;

#endif
