// Runs pendisplay-tool as a user does: its own process, the virtual digitizer preloaded.
#ifndef PENDISPLAY_TEST_TOOL_RUN_H
#define PENDISPLAY_TEST_TOOL_RUN_H

#include <map>
#include <string>
#include <vector>

#include "process_run.h"
#include "requirement.h"
#include "stub_xrandr.h"

using Settings = std::map<std::string, std::string>;

// The tool running in the background; its output goes to files.
class ToolProcess : public SpawnedProcess {
public:
	// settings are added to (or replace) the environment; a value "-"
	// removes the variable. stdout_path: where standard output goes
	// (default: a file of its own).
	ToolProcess(const std::vector<std::string> &args, const Settings &settings = {},
		    const std::string &stdout_path = "", const std::string &workdir = "");
};

ProcessRun tool(const std::vector<std::string> &args, const Settings &settings = {}, const std::string &workdir = "");
// The same, started without the given standard descriptors ('>&-', '2>&-').
ProcessRun tool_without(const std::vector<int> &closed, const std::vector<std::string> &args,
			const Settings &settings = {}, const std::string &workdir = "");
// The same as another user (and group), the way a user without root runs it.
ProcessRun tool_as(unsigned uid, const std::vector<std::string> &args, const Settings &settings = {});

// A replayed pen: the handwriting recording, 200 ms after the first open.
// Inline, so that a test file's own settings made from it at start-up
// find it made.
inline const Settings replaying = {
	{"PENDISPLAY_VIRTUAL_REPLAY", PENDISPLAY_DATA "/handwriting.rec"},
	{"PENDISPLAY_VIRTUAL_DELAY_MS", "200"},
};
Settings with(Settings base, const Settings &more);
size_t lines_of(const std::string &text, const std::string &prefix);
// Lines of watch's text output that are points: ms x y pressure.
struct PointLine {
	double ms;
	int x, y, pressure;
};
std::vector<PointLine> point_lines(const std::string &out);

#endif
