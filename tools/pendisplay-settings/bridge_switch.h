// The bridge turned on and off through systemd's user manager on the session bus, or the line that does it by hand.
#ifndef PENDISPLAY_SETTINGS_BRIDGE_SWITCH_H
#define PENDISPLAY_SETTINGS_BRIDGE_SWITCH_H

#include <QString>

// Enables and starts the bridge's user unit (on), or stops and disables it.
// True when systemd took both calls; else false with what to do instead,
// in words.
bool switch_bridge(bool on, QString &words);

// Where no user manager answers: the line that starts the bridge with the
// session, and the file it goes in.
QString bridge_by_hand();

#endif
