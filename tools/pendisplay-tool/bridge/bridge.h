// pendisplay-tool bridge: the pen as a system-wide tablet through uinput.
#ifndef PENDISPLAY_TOOL_BRIDGE_BRIDGE_H
#define PENDISPLAY_TOOL_BRIDGE_BRIDGE_H

#include "bridge/options.h"

// Runs the bridge until a signal, --once or a failure; the exit code.
int command_bridge(const BridgeSettings &s);

#endif
