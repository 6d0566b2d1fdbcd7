// Attaching on the command line: a hint when there is no pen display, or a wait for one.
#ifndef PENDISPLAY_TOOL_CLI_ATTACH_H
#define PENDISPLAY_TOOL_CLI_ATTACH_H

#include "pen/attached_pen.h"

// Attaches; on failure prints a hint (stderr, or JSON) and returns false.
bool attach_or_explain(bool json);
// With wait, waits until a pen is attached; otherwise attach_or_explain.
// Returns false when there is none (or the wait was interrupted).
bool attach_or_wait(bool wait);

#endif
