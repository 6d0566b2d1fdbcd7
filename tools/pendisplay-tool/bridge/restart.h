// The bridge begun again by exec once the pen is gone, its tablet device carried over.
#ifndef PENDISPLAY_TOOL_BRIDGE_RESTART_H
#define PENDISPLAY_TOOL_BRIDGE_RESTART_H

#include <cstdint>
#include <optional>

#include "bridge/frames.h"

// The library's reader thread, once started, runs for the life of the
// process and wakes every millisecond while no pen is attached. So once the
// pen is gone the bridge executes itself again: the new image waits on
// udev's notices alone, and the tablet device, whose descriptor survives
// the exec, stays what the desktop knows and has mapped.
struct CarriedTablet {
	int fd = -1; // the uinput descriptor of the device; -1: none (only the points)
	TabletAxes axes;
	uint16_t vendor = 0, product = 0;
	long points = 0; // written so far, for --once and the last line
};

// Executes this program again with its own arguments, the tablet's
// descriptor left open and described in the environment. Returns only
// when the exec failed, saying why in `error`; the stop signals are then
// as they were.
void restart_without_reader(const CarriedTablet &tablet, std::string &error);

// The tablet an earlier image of this process carried over, checked to be
// a uinput device (or none, fd -1, with the points only); the description is taken out of the environment, so
// that no program the bridge runs inherits it.
std::optional<CarriedTablet> carried_tablet();

#endif
