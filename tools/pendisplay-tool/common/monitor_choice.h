// Which xrandr output the library maps the pen onto, and why it found none.
#ifndef PENDISPLAY_TOOL_MONITOR_CHOICE_H
#define PENDISPLAY_TOOL_MONITOR_CHOICE_H

#include <string>
#include <vector>

// What the tool sees of xrandr: the outputs and the one the library takes.
struct MonitorChoice {
	bool display_set = false;           // DISPLAY names a display
	bool xrandr_ran = false;            // xrandr could be started
	int xrandr_status = 0;              // its exit status
	std::string xrandr_error;           // its first line on standard error, if any
	std::vector<std::string> connected; // the lines with " connected "
	std::string chosen_line;            // the line the library parses
	std::string chosen_output;          // that line's output name
	std::string rule;                   // why that line, in words
};
MonitorChoice choose_monitor();
// Why the library has no monitor geometry, in one sentence; empty when it has.
std::string missing_monitor_reason(const MonitorChoice &c);
bool library_has_monitor();
// watch, log and draw: one warning on stderr when there is no geometry.
void warn_if_no_monitor();

#endif
