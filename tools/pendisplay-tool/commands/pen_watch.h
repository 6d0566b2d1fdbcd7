// Watching pen points for watch, log and draw: the tool's listener, stop conditions, the summary.
#ifndef PENDISPLAY_TOOL_PEN_WATCH_H
#define PENDISPLAY_TOOL_PEN_WATCH_H

#include <vector>

#include "common/command.h"
#include "pendisplay.h"

struct TimedPoint {
	double ms; // since watching began
	PEN_POINT point;
};

struct WatchResult {
	std::vector<TimedPoint> points;
	long raw_reports = 0;         // recorded from the node itself, with --record
	int interruptions = 0;        // times the pen went away while watching
	bool output_failed = false;   // standard output could not take a line
	bool record_failed = false;   // the recording could not be written
	bool monitor_missing = false; // no geometry at the end
};

// Registers the tool's listener and collects points until interrupted,
// --seconds, --count, or (pen_up_stop) the pen staying up after a stroke.
// print: one line a point on the tool's output; log: save_time_debug each.
// recording: an open recording file (or -1) that grows with each report.
WatchResult watch_points(const Options &o, bool print, bool log, bool pen_up_stop, int recording);
void print_summary(const Options &o, const WatchResult &r);
// A watch's exit code: failed when a line or a report could not be written.
int watch_exit_code(const WatchResult &r);

#endif
