// pendisplay-tool status: its entry in the command table.
#ifndef PENDISPLAY_TOOL_STATUS_H
#define PENDISPLAY_TOOL_STATUS_H

#include "common/command.h"

extern const CommandSpec status_command;

#endif
