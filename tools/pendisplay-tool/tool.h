// Shared pieces of pendisplay-tool: clean output, attaching, watching pen points.
#ifndef PENDISPLAY_TOOL_H
#define PENDISPLAY_TOOL_H

#include <cstdio>
#include <string>
#include <vector>

#include "pendisplay.h"

struct Options {
	std::vector<std::string> args; // after the subcommand
	bool json = false;
	bool verbose = false;
	bool yes = false;
	double seconds = 0;   // 0: until interrupted
	long count = 0;       // 0: no limit
	double idle_ms = 1500; // draw: stop once the pen has been up this long
	std::string out;      // draw: PNG path
	std::string record;   // watch: recording path
};

// The tool's own standard output; the library's progress lines go to
// standard error with --verbose, or nowhere.
FILE *tool_out();
void route_library_output(bool verbose);
void begin_library_capture();
std::string end_library_capture();

// Runs f with the library's output captured into text.
template <typename F> std::string library_output_of(F &&f)
{
	begin_library_capture();
	f();
	return end_library_capture();
}

// Attaches; on failure prints a hint on stderr and returns false.
bool attach_or_explain(bool json);
// The attached node's path, from the library's descriptor.
std::string attached_node();

struct TimedPoint {
	double ms; // since watching began
	PEN_POINT point;
};

struct WatchResult {
	std::vector<TimedPoint> points;
	long raw_reports = 0; // recorded from the node itself, with --record
};

// Registers the tool's listener and collects points until interrupted,
// --seconds, --count, or (pen_up_stop) the pen staying up after a stroke.
// print: one line a point on the tool's output; log: save_time_debug each.
WatchResult watch_points(const Options &o, bool print, bool log, bool pen_up_stop);
void print_summary(const std::vector<TimedPoint> &points);

bool render_png(const std::string &path, const std::vector<TimedPoint> &points, const MONITOR_BOUNDS &monitor);

int command_status(const Options &o);
int command_watch(const Options &o);
int command_log(const Options &o);
int command_draw(const Options &o);
int command_mode(const Options &o);
int command_probe(const Options &o);

#endif
