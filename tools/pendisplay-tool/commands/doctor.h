// pendisplay-tool doctor: its entry in the command table.
#ifndef PENDISPLAY_TOOL_COMMANDS_DOCTOR_H
#define PENDISPLAY_TOOL_COMMANDS_DOCTOR_H

#include "cli/command.h"

extern const CommandSpec doctor_command;

#endif
