// pendisplay-tool calibrate: its entry in the command table.
#ifndef PENDISPLAY_TOOL_CALIBRATE_H
#define PENDISPLAY_TOOL_CALIBRATE_H

#include "common/command.h"

extern const CommandSpec calibrate_command;

#endif
