// pendisplay-tool mode: its entry in the command table.
#ifndef PENDISPLAY_TOOL_MODE_H
#define PENDISPLAY_TOOL_MODE_H

#include "common/command.h"

extern const CommandSpec mode_command;

#endif
