// Which xrandr output the library maps the pen onto, and why it found none: the tool asks xrandr too.
#include "common/monitor_choice.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "pendisplay_diag.h"

namespace {

bool has(const std::string &line, const char *word) { return line.find(word) != std::string::npos; }

// The origin of a listing line's WxH+X+Y word; false when it has none.
bool origin_of(const std::string &line, long &x, long &y)
{
	std::istringstream words(line);
	for (std::string w; words >> w;) {
		long wi, hi;
		char sx, sy;
		std::istringstream g(w);
		if (g >> wi && g.get() == 'x' && g >> hi >> sx >> x >> sy >> y && sx == '+' && sy == '+')
			return true;
	}
	return false;
}

bool at_origin(const std::string &line)
{
	long x = 0, y = 0;
	return !origin_of(line, x, y) || (x == 0 && y == 0);
}

std::string output_name(const std::string &line) { return line.substr(0, line.find(' ')); }

} // namespace

MonitorChoice choose_monitor()
{
	MonitorChoice c;
	const char *display = getenv("DISPLAY");
	c.display_set = display && *display;
	fflush(nullptr);
	// Standard error to a line of its own: xrandr says there why it failed.
	FILE *p = popen("xrandr 2>&1; echo \"exit $?\"", "r");
	if (!p)
		return c;
	std::string text;
	char chunk[1024];
	for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;)
		text.append(chunk, n);
	pclose(p);

	std::istringstream lines(text);
	std::vector<std::string> all;
	for (std::string line; std::getline(lines, line);)
		all.push_back(line);
	if (!all.empty() && all.back().rfind("exit ", 0) == 0) {
		c.xrandr_status = atoi(all.back().c_str() + 5);
		all.pop_back();
	}
	c.xrandr_ran = c.xrandr_status != 127;
	std::vector<std::string> candidates;
	for (const std::string &line : all) {
		if (has(line, " connected ")) {
			c.connected.push_back(line);
			if (!has(line, " primary "))
				candidates.push_back(line);
		} else if (c.xrandr_error.empty() && line.rfind("Screen ", 0) != 0 && line.rfind(" ", 0) != 0 &&
			   !has(line, " disconnected") && !has(line, " connected")) {
			c.xrandr_error = line;
		}
	}
	if (candidates.empty())
		return c;
	// The library's rule: the first connected output that is not the
	// primary; if that one sits at the desktop origin, the last such line.
	c.chosen_line = candidates.front();
	c.rule = "the first connected output that is not the primary one";
	if (at_origin(candidates.front())) {
		c.chosen_line = candidates.back();
		c.rule = candidates.size() > 1
				 ? "the last connected non-primary output, because the first (" +
					   output_name(candidates.front()) + ") sits at +0+0"
				 : "the only connected non-primary output (it sits at +0+0)";
	}
	c.chosen_output = output_name(c.chosen_line);
	return c;
}

bool library_has_monitor()
{
	return __atomic_load_n(&globel_expand_with, __ATOMIC_RELAXED) > 0 &&
	       __atomic_load_n(&globel_expand_height, __ATOMIC_RELAXED) > 0;
}

std::string missing_monitor_reason(const MonitorChoice &c)
{
	if (library_has_monitor())
		return "";
	if (!c.xrandr_ran)
		return "xrandr is not installed (the library asks it where the monitor lies)";
	bool listed = c.xrandr_status == 0 && !c.connected.empty();
	if (!listed && !c.display_set)
		return "DISPLAY is not set, so xrandr cannot reach an X server";
	if (!listed)
		return "xrandr cannot list the outputs of DISPLAY=" + std::string(getenv("DISPLAY")) +
		       (c.xrandr_error.empty() ? "" : " (" + c.xrandr_error + ")");
	if (c.chosen_line.empty())
		return "only the primary output (" + output_name(c.connected.front()) +
		       ") is connected; the pen display must be a second, non-primary output";
	return "the output " + c.chosen_output + " is connected but shows no picture (no mode set)";
}

void warn_if_no_monitor()
{
	// xrandr is run only when no geometry is stored, because its answer can take up to
	// pendisplay_command_limit_ms.
	if (library_has_monitor())
		return;
	fprintf(stderr,
		"pendisplay-tool: warning: no monitor geometry: %s; every point will be (0,0) until it is found\n",
		missing_monitor_reason(choose_monitor()).c_str());
}
