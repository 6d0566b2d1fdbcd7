// The bridge's view of the X screen: size, monitor millimetres, RandR screen changes.
#ifndef PENDISPLAY_TOOL_BRIDGE_X_SCREEN_H
#define PENDISPLAY_TOOL_BRIDGE_X_SCREEN_H

#include "bridge/frames.h"

// The X screen: its size, the millimetres of the monitor under the pen,
// and RandR's screen-change notices.
class XScreen {
public:
	XScreen() = default;
	XScreen(const XScreen &) = delete;
	XScreen &operator=(const XScreen &) = delete;
	~XScreen();
	bool open();
	bool opened() const { return display_ != nullptr; }
	int connection() const;
	void size(int &width, int &height) const;
	// Fills in the millimetres of the output shown at the monitor's rectangle.
	void millimetres(Monitor &monitor) const;
	// Reads what the server sent; true when the screen changed.
	bool changed();
	// Events Xlib has already read off the connection (while waiting for a
	// reply), which poll no longer sees.
	bool queued() const;

private:
	struct _XDisplay *display_ = nullptr;
	int event_base_ = 0;
};

#endif
