// pendisplay-tool log: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_LOG_H
#define PENDISPLAY_TOOL_COMMANDS_LOG_H

#include "cli/command.h"

extern const CommandSpec log_command;

#endif
