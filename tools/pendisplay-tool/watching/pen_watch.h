// Watching pen points for watch, log and draw: the tool's listener, stop conditions, the summary.
#ifndef PENDISPLAY_TOOL_WATCHING_PEN_WATCH_H
#define PENDISPLAY_TOOL_WATCHING_PEN_WATCH_H

#include <string>
#include <vector>

#include "cli/command.h"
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
	bool reader_left = false;     // standard output's reader went away (a closed pipe)
	bool record_failed = false;   // the recording could not be written
	bool monitor_missing = false; // no geometry at the end
};

// What a watch does with the points, and when it stops.
struct WatchPlan {
	bool json = false;     // points and summary as JSON lines
	bool print = true;     // one line a point on the tool's output
	bool log = false;      // save_time_debug each point
	bool announce = false; // name the device and how to stop before the points
	double seconds = 0;    // stop after this long; 0: until interrupted
	long count = 0;        // stop after this many points; 0: no limit
	double idle_ms = 0;    // stop once the pen has been up this long after a stroke; 0: never
	int recording = -1;    // an open recording file that grows with each raw report
	std::string format;    // the recording's format: pendisplay or hid-recorder
	std::string record;    // the recording's path, for the messages
};
// The plan of watch, log and draw: the shared options they were given.
WatchPlan plan_from(const Options &o);

// Registers the tool's listener ahead of the first attach. RegisterEvents
// does nothing while no device is attached, and the reader that the first
// attach starts may deliver the pen's first report before the attach
// returns: a record pushed onto the registry itself is there to take it.
void listen_before_attach();
// Registers the tool's listener (unless listen_before_attach did) and collects points until interrupted or
// the plan says stop.
WatchResult watch_points(const WatchPlan &plan);
void print_summary(bool json, const WatchResult &r);
// A watch's exit code: failed when a line or a report could not be written.
int watch_exit_code(const WatchResult &r);

#endif
