// pendisplay-tool status: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_STATUS_H
#define PENDISPLAY_TOOL_COMMANDS_STATUS_H

#include "cli/command.h"

extern const CommandSpec status_command;

#endif
