// Which xrandr output the library maps the pen onto, and why it found none.
#ifndef PENDISPLAY_DESKTOP_PEN_MONITOR_CHOICE_H
#define PENDISPLAY_DESKTOP_PEN_MONITOR_CHOICE_H

#include <string>
#include <vector>

#include "outputs/rect.h"

// The monitor the library stored at its last attach, in desktop pixels.
Rect library_geometry();
bool library_has_monitor();

// What xrandr answered the tool, asked once within the library's own limit.
struct XrandrAnswer {
	bool display_set = false;           // DISPLAY names a display
	bool timed_out = false;             // no answer within that limit
	int status = -1;                    // xrandr's exit status (127: not installed)
	long elapsed_ms = 0;                // how long it took
	std::string error;                  // its first line on standard error, if any
	std::vector<std::string> connected; // the lines with " connected "
	std::string first_line, last_line;  // what the library's two command lines take from the listing
};
XrandrAnswer ask_xrandr();

// The output the library took, named by the line whose geometry it stored.
struct MonitorChoice {
	XrandrAnswer xrandr;
	std::string chosen_output; // empty when no line matches the library's geometry
	std::string rule;          // why that line, in words
};
MonitorChoice choose_monitor(XrandrAnswer answer);
// Asks xrandr, then names the library's output.
MonitorChoice choose_monitor();
// Why the library has no monitor geometry, in one sentence; empty when it has.
std::string missing_monitor_reason(const MonitorChoice &c);
// watch, log and draw: one warning on stderr when there is no geometry.
void warn_if_no_monitor();

#endif
