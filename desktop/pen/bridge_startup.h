// What the bridge needs to run and to start with the session: /dev/uinput writable, its user unit or autostart entry.
#ifndef PENDISPLAY_DESKTOP_PEN_BRIDGE_STARTUP_H
#define PENDISPLAY_DESKTOP_PEN_BRIDGE_STARTUP_H

#include <string>

// The bridge's user unit and its XDG autostart entry, by name.
extern const char bridge_unit[];
extern const char bridge_autostart[];

struct UinputAccess {
	bool writable = false;
	bool denied = false; // the node is there, this user may not write it
	std::string why;     // why not, with the one line that fixes it
};

// Whether this user may create the bridge's device: /dev/uinput opened
// for writing, then closed at once.
UinputAccess uinput_access();

struct LoginStart {
	bool unit_enabled = false;
	std::string unit_words; // "enabled", "disabled", "not installed", or why it cannot be told
	bool autostart = false;
	std::string autostart_path; // the entry that decides; empty when there is none
	std::string autostart_words;
	bool starts() const { return unit_enabled || autostart; }
};

// Whether something starts the bridge at login: the user unit enabled (a
// wants link of the user's or the system's, else what the user's systemd says over its bus), or
// the autostart entry present and not hidden (the user's own entry in
// $XDG_CONFIG_HOME/autostart overriding the system's in $XDG_CONFIG_DIRS).
LoginStart login_start();

#endif
