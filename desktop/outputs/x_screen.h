// The X screen as the watch and the bridge follow it: its size, its outputs, RandR's changes.
#ifndef PENDISPLAY_DESKTOP_OUTPUTS_X_SCREEN_H
#define PENDISPLAY_DESKTOP_OUTPUTS_X_SCREEN_H

#include <string>
#include <vector>

#include "outputs/monitor_identity.h"
#include "outputs/rect.h"

struct _XDisplay;

// One output as RandR lists it: where it shows the desktop (0 by 0 when it
// shows nothing) and how it is turned.
struct XOutput {
	std::string name;
	bool connected = false;
	Rect rect;
	int rotation = 0; // degrees counter-clockwise: 0, 90 (left), 180 (inverted), 270 (right)
	int mm_width = 0, mm_height = 0;
};

// When the X server goes away (a logout, a crash) the process goes on: the
// pen keeps mapping onto the layout last seen, the change is said once on
// standard error, and the layout is no longer followed. Xlib's own answer,
// exit(), would end a watch or a bridge whose pen still works.
class XScreen {
public:
	XScreen() = default;
	~XScreen();
	XScreen(const XScreen &) = delete;
	XScreen &operator=(const XScreen &) = delete;
	// Connects to DISPLAY and asks for RandR's notices; false when it cannot.
	// who: the prefix of the line said when the server goes away.
	bool open(const char *who);
	// Connected, and the server still there.
	bool following() const { return display_ && !lost_; }
	// Was connected, and the server went away.
	bool lost() const { return lost_; }
	// The connection to poll; -1 when not following.
	int fd() const;
	// Events Xlib has already read off the connection (while waiting for a
	// reply), which poll no longer sees.
	bool queued() const;
	// Reads what the server sent; true when the layout changed.
	bool changed();
	// The screen's size when last seen; false when never connected.
	bool size(int &width, int &height) const;
	// Every output RandR lists; empty when not following.
	std::vector<XOutput> outputs() const;
	// The monitor on each connected output, from the output's EDID
	// property; empty when not following.
	std::vector<ConnectedMonitor> monitors() const;
	// Called by Xlib when the connection breaks.
	void mark_lost() { lost_ = true; }

private:
	void drop();

	struct _XDisplay *display_ = nullptr;
	const char *who_ = "";
	int event_base_ = -1;
	bool lost_ = false;
	bool said_lost_ = false;
	int width_ = 0, height_ = 0;
};

#endif
