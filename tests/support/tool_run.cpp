// Starting pendisplay-tool with the virtual digitizer preloaded, and reading what it wrote.
#include "tool_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "temp_dir.h"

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

// The tool, its library and the preload copied where another user can
// reach them: a checkout may lie in a folder of mode 0700 (a home, a
// mktemp folder), which such a user cannot enter. Made once a process.
const std::string &reachable_copy()
{
	static TempDir dir;
	static const std::string tool = [] {
		namespace fs = std::filesystem;
		chmod(dir.path().c_str(), 0755);
		fs::path built(PENDISPLAY_TOOL);
		const auto copy = fs::copy_options::overwrite_existing;
		// What is not there to copy (a guest's tree) is found where it lies.
		std::error_code ignored;
		if (!fs::copy_file(built, dir.path() + "/pendisplay-tool", copy, ignored))
			return built.string();
		fs::copy_file(built.parent_path() / "libpendisplay.so.1", dir.path() + "/libpendisplay.so.1", copy, ignored);
		if (*PENDISPLAY_VIRTUAL_LIBRARY)
			fs::copy_file(PENDISPLAY_VIRTUAL_LIBRARY, dir.path() + "/libpendisplay-virtual.so", copy, ignored);
		return dir.path() + "/pendisplay-tool";
	}();
	return tool;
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
	const std::string &tool = reachable_copy();
	std::string folder = tool.substr(0, tool.rfind('/'));
	SpawnOptions options = tool_options(with(settings, {{"LD_LIBRARY_PATH", folder}}));
	if (!options.preload.empty() && access((folder + "/libpendisplay-virtual.so").c_str(), R_OK) == 0)
		options.preload = folder + "/libpendisplay-virtual.so";
	options.uid = int(uid);
	return SpawnedProcess(tool, args, options).finish(60000);
}
