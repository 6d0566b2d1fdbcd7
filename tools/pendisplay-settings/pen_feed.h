// The pen's points for the settings window: the library attached as a host, each point handed to the window's thread.
#ifndef PENDISPLAY_SETTINGS_PEN_FEED_H
#define PENDISPLAY_SETTINGS_PEN_FEED_H

#include "pen/attached_pen.h"

class SettingsWindow;

// Registers the listener and attaches; false when no pen display is there
// (ids then are left as they were: which model it is, nothing says).
bool attach_pen(PenIds &ids);
// From now on the points go to w, on its thread, while w lives.
void feed_window(SettingsWindow *w);

#endif
