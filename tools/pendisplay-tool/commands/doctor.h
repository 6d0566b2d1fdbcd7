// pendisplay-tool doctor: its entry in the command table.
#ifndef PENDISPLAY_TOOL_DOCTOR_H
#define PENDISPLAY_TOOL_DOCTOR_H

#include "common/command.h"

extern const CommandSpec doctor_command;

#endif
