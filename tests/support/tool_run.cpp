// Starting pendisplay-tool with the virtual digitizer preloaded, and reading what it wrote.
#include "tool_run.h"

#include <cstdio>
#include <sstream>

namespace {

// Without a virtual digitizer (on the real kernel) the tool meets the
// kernel's own nodes.
SpawnOptions tool_options(const Settings &settings, const std::string &stdout_path = "",
			  const std::string &workdir = "")
{
	SpawnOptions options;
	// The tool asks a Wayland compositor it finds in the environment to map
	// its tablet: a test run on a developer's desktop leaves that desktop
	// alone unless it gives a session of its own.
	for (const char *name : {"WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"})
		options.settings[name] = "-";
	for (auto &[name, value] : settings)
		options.settings[name] = value;
	options.preload = PENDISPLAY_VIRTUAL_LIBRARY;
	options.stdout_path = stdout_path;
	options.workdir = workdir;
	return options;
}

} // namespace

Settings with(Settings base, const Settings &more)
{
	for (auto &[k, v] : more)
		base[k] = v;
	return base;
}

ToolProcess::ToolProcess(const std::vector<std::string> &args, const Settings &settings,
			 const std::string &stdout_path, const std::string &workdir)
	: SpawnedProcess(PENDISPLAY_TOOL, args, tool_options(settings, stdout_path, workdir))
{
}

ProcessRun tool(const std::vector<std::string> &args, const Settings &settings, const std::string &workdir)
{
	return ToolProcess(args, settings, "", workdir).finish();
}

ProcessRun tool_without(const std::vector<int> &closed, const std::vector<std::string> &args, const Settings &settings,
			const std::string &workdir)
{
	SpawnOptions options = tool_options(settings, "", workdir);
	options.closed = closed;
	return SpawnedProcess(PENDISPLAY_TOOL, args, options).finish();
}

size_t lines_of(const std::string &text, const std::string &prefix)
{
	size_t n = 0;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		n += line.rfind(prefix, 0) == 0;
	return n;
}

std::vector<PointLine> point_lines(const std::string &out)
{
	std::vector<PointLine> points;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);) {
		PointLine p;
		char rest;
		if (sscanf(line.c_str(), "%lf %d %d %d %c", &p.ms, &p.x, &p.y, &p.pressure, &rest) == 4)
			points.push_back(p);
	}
	return points;
}

ProcessRun tool_as(unsigned uid, const std::vector<std::string> &args, const Settings &settings)
{
	SpawnOptions options = tool_options(settings);
	options.uid = int(uid);
	return SpawnedProcess(PENDISPLAY_TOOL, args, options).finish(60000);
}
