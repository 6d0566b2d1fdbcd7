// Which of KWin's input devices is the bridge's tablet.
#ifndef PENDISPLAY_DESKTOP_COMPOSITORS_KWIN_H
#define PENDISPLAY_DESKTOP_COMPOSITORS_KWIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "compositors/compositor.h"

// One org.kde.KWin.InputDevice object, /org/kde/KWin/InputDevice/<sys_name>.
struct KwinDevice {
	std::string sys_name; // eventN
	std::string name;
	uint32_t vendor = 0, product = 0;
	bool tablet_tool = false;
};

// The index of the bridge's tablet among KWin's devices: the device on the
// tablet's event node, when the node is known (KWin may still list the
// bridge's previous device, of the same name and ids); otherwise the only
// tablet tool with its name and ids. -1 when there is none, or several to
// choose from (a guess could move another tablet).
int kwin_device_for(const std::vector<KwinDevice> &devices, const TabletDevice &tablet);

#endif
