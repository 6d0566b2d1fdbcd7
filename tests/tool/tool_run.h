// Runs pendisplay-tool as a user does: its own process, the virtual digitizer preloaded.
#ifndef PENDISPLAY_TEST_TOOL_RUN_H
#define PENDISPLAY_TEST_TOOL_RUN_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "requirement.h"
#include "stub_xrandr.h"

using Settings = std::map<std::string, std::string>;

struct ToolRun {
	int status; // the exit code, or 128 + the signal that ended it
	std::string out, err;
};

// The tool running in the background; its output goes to files.
class ToolProcess {
public:
	// settings are added to (or replace) the environment; a value "-"
	// removes the variable. stdout_path: where standard output goes
	// (default: a file of its own).
	ToolProcess(const std::vector<std::string> &args, const Settings &settings = {},
		    const std::string &stdout_path = "", const std::string &workdir = "");
	~ToolProcess();
	pid_t pid() const { return pid_; }
	void signal(int sig) const;
	// Waits until text shows in standard error (or output); false after timeout_ms.
	bool wait_for_err(const std::string &text, int timeout_ms = 10000) const;
	bool wait_for_out(const std::string &text, int timeout_ms = 10000) const;
	std::string out() const;
	std::string err() const;
	// Waits for the end (killing it after timeout_ms) and collects.
	ToolRun finish(int timeout_ms = 30000);

private:
	TempDir dir_;
	std::string out_path_, err_path_;
	pid_t pid_ = -1;
	int status_ = -1;
};

ToolRun tool(const std::vector<std::string> &args, const Settings &settings = {}, const std::string &workdir = "");
// The same as another user (and group), the way a user without root runs it.
ToolRun tool_as(unsigned uid, const std::vector<std::string> &args, const Settings &settings = {});

// A replayed pen: the handwriting recording, 200 ms after the first open.
extern const Settings replaying;
Settings with(Settings base, const Settings &more);
size_t lines_of(const std::string &text, const std::string &prefix);
// Lines of watch's text output that are points: ms x y pressure.
struct PointLine {
	double ms;
	int x, y, pressure;
};
std::vector<PointLine> point_lines(const std::string &out);

#endif
