// pendisplay-tool calibrate: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_CALIBRATE_H
#define PENDISPLAY_TOOL_COMMANDS_CALIBRATE_H

#include "cli/command.h"

extern const CommandSpec calibrate_command;

#endif
