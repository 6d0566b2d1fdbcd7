// pendisplay-tool log: its entry in the command table.
#ifndef PENDISPLAY_TOOL_LOG_H
#define PENDISPLAY_TOOL_LOG_H

#include "common/command.h"

extern const CommandSpec log_command;

#endif
