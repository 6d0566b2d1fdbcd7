// Attaching on the command line: a hint when there is no pen display, or a wait for one.
#ifndef PENDISPLAY_TOOL_CLI_ATTACH_H
#define PENDISPLAY_TOOL_CLI_ATTACH_H

#include <string>

#include "pen/attached_pen.h"

// Attaches; on failure prints a hint (stderr, or JSON) and returns false.
bool attach_or_explain(bool json);
// With wait, waits until a pen is attached; otherwise attach_or_explain.
// Returns false when there is none (or the wait was interrupted).
bool attach_or_wait(bool wait);
// The scanned nodes this user can open now, as one text: when it changes,
// a node came, went or had its permissions changed, and only then is it
// worth another attach, which asks for the monitor anew each time.
std::string openable_nodes();
// Without udev's notices the nodes are looked at this often.
constexpr int recheck_ms = 1000;

#endif
