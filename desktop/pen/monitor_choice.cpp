// Which xrandr output the library maps the pen onto, and why it found none: the tool asks xrandr too.
#include "pen/monitor_choice.h"

#include <cstdlib>
#include <sstream>

#include "pen/shell_run.h"
#include "pendisplay_diag.h"

namespace {

bool has(const std::string &line, const char *word) { return line.find(word) != std::string::npos; }

// The WxH+X+Y word of a listing line; false when it has none.
bool line_geometry(const std::string &line, Rect &g)
{
	std::istringstream words(line);
	for (std::string w; words >> w;) {
		char by, sx, sy;
		std::istringstream word(w);
		if (word >> g.width >> by >> g.height >> sx >> g.x >> sy >> g.y && by == 'x' && sx == '+' && sy == '+')
			return true;
	}
	return false;
}

bool same_geometry(const std::string &line, const Rect &stored)
{
	Rect g;
	return line_geometry(line, g) && g == stored;
}

std::string output_name(const std::string &line) { return line.substr(0, line.find(' ')); }

std::string first_line_of(const std::string &text) { return text.substr(0, text.find('\n')); }

// One of the library's command lines, run by the same shell on the listing
// xrandr gave the tool, so that a slow xrandr is waited for once.
std::string library_line(const char *command, const std::string &listing)
{
	std::string replay = std::string("xrandr() { cat; }; ") + command;
	return first_line_of(run_shell(replay, listing, pendisplay_command_limit_ms).out);
}

} // namespace

// The library keeps each value in a long but stores only the 32-bit values
// it parses: an int holds each whole.
Rect library_geometry()
{
	Rect g;
	g.x = int(__atomic_load_n(&globel_primary_x, __ATOMIC_ACQUIRE));
	g.y = int(__atomic_load_n(&globel_primary_y, __ATOMIC_ACQUIRE));
	g.width = int(__atomic_load_n(&globel_expand_with, __ATOMIC_ACQUIRE));
	g.height = int(__atomic_load_n(&globel_expand_height, __ATOMIC_ACQUIRE));
	return g;
}

bool library_has_monitor()
{
	return !library_geometry().empty();
}

XrandrAnswer ask_xrandr()
{
	XrandrAnswer a;
	const char *display = getenv("DISPLAY");
	a.display_set = display && *display;
	ShellRun xrandr = run_shell("xrandr", "", pendisplay_command_limit_ms);
	a.timed_out = xrandr.timed_out;
	a.status = xrandr.status;
	a.elapsed_ms = xrandr.elapsed_ms;
	a.error = first_line_of(xrandr.err);
	if (a.timed_out || a.status != 0)
		return a;
	std::istringstream lines(xrandr.out);
	for (std::string line; std::getline(lines, line);)
		if (has(line, " connected "))
			a.connected.push_back(line);
	a.first_line = library_line(pendisplay_first_output_command, xrandr.out);
	a.last_line = library_line(pendisplay_last_output_command, xrandr.out);
	return a;
}

MonitorChoice choose_monitor(XrandrAnswer answer)
{
	MonitorChoice c;
	c.xrandr = std::move(answer);
	Rect stored = library_geometry();
	if (!library_has_monitor())
		return c;
	const std::string &first = c.xrandr.first_line, &last = c.xrandr.last_line;
	bool took_first = same_geometry(first, stored), took_last = same_geometry(last, stored);
	bool at_origin = stored.x == 0 && stored.y == 0;
	// A first line at the desktop origin sends the library on to the last.
	if (took_first && !(took_last && at_origin)) {
		c.chosen_output = output_name(first);
		c.rule = "the first connected output that is not the primary one";
	} else if (took_last) {
		c.chosen_output = output_name(last);
		c.rule = first == last ? "the only connected non-primary output (it sits at +0+0)"
				       : "the last connected non-primary output, because the first (" +
						 output_name(first) + ") sits at +0+0";
	}
	return c;
}

MonitorChoice choose_monitor()
{
	return choose_monitor(ask_xrandr());
}

std::string missing_monitor_reason(const MonitorChoice &c)
{
	if (library_has_monitor())
		return "";
	const XrandrAnswer &a = c.xrandr;
	if (a.timed_out)
		return "the monitor query timed out: xrandr did not answer within " +
		       std::to_string(pendisplay_command_limit_ms / 1000) + " s";
	if (a.status == 127)
		return "xrandr is not installed (the library asks it where the monitor lies; it comes in the "
		       "package x11-xserver-utils)";
	bool listed = a.status == 0 && !a.connected.empty();
	if (!listed && !a.display_set)
		return "DISPLAY is not set, so xrandr cannot reach an X server";
	if (!listed)
		return "xrandr cannot list the outputs of DISPLAY=" + std::string(getenv("DISPLAY")) +
		       (a.error.empty() ? "" : " (" + a.error + ")");
	if (a.first_line.empty())
		return "only the primary output (" + output_name(a.connected.front()) +
		       ") is connected; the pen display must be a second, non-primary output";
	// A line with a picture that gave the library no geometry.
	for (const std::string &line : {a.first_line, a.last_line}) {
		Rect g;
		if (line_geometry(line, g))
			return "xrandr lists the output " + output_name(line) + " at " + std::to_string(g.width) + "x" +
			       std::to_string(g.height) + "+" + std::to_string(g.x) + "+" + std::to_string(g.y) +
			       ", but the library stored no geometry from that line";
	}
	return "the output " + output_name(a.last_line) + " is connected but shows no picture (no mode set)";
}

void warn_if_no_monitor()
{
	if (library_has_monitor())
		return;
	fprintf(stderr,
		"pendisplay-tool: warning: no monitor geometry: %s; every point will be (0,0) until it is found\n",
		missing_monitor_reason(choose_monitor()).c_str());
}
