// Shared pieces of pendisplay-tool: the command table, clean output, attaching, watching pen points.
#ifndef PENDISPLAY_TOOL_H
#define PENDISPLAY_TOOL_H

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pendisplay.h"

// Exit codes, the same for every command (and in the manual page).
enum ExitCode {
	exit_done = 0,
	exit_failed = 1,
	exit_usage = 2,
	exit_no_device = 3,
	exit_no_monitor = 4,
};

// What a command line asked for, validated.
struct Options {
	std::string command;
	std::vector<std::string> args;             // positional arguments after the command
	std::set<std::string> given;               // names of the options on the line
	std::map<std::string, std::string> values; // option name -> its (last) value

	bool json = false;
	bool verbose = false;
	bool yes = false;
	bool wait = false;
	double seconds = 0;                // 0: until interrupted
	long count = 0;                    // 0: no limit
	double idle_ms = 1500;             // draw: stop once the pen has been up this long
	std::string out;                   // draw: picture path
	std::string record;                // watch: recording path
	std::string format = "pendisplay"; // watch --record: pendisplay or hid-recorder

	bool has(const std::string &name) const { return given.count(name) != 0; }
};

// The kinds of option value the parser checks before a command runs.
enum class ValueKind {
	none,     // a flag
	text,     // any text
	positive, // a number greater than 0
	count,    // an integer greater than 0
};

struct OptionSpec {
	const char *name;
	ValueKind kind;
	const char *value_name; // shown in help; nullptr for a flag
	const char *help;
};

// One entry a command: adding a command is adding one of these to the
// table in main.cpp, with its options in the option table if they are new.
struct CommandSpec {
	const char *name;
	int (*run)(const Options &);
	const char *synopsis;              // after "pendisplay-tool "
	const char *description;           // indented lines under the synopsis
	std::vector<const char *> options; // the options it takes, beside the global ones
	int min_args = 0;
	int max_args = 0;
};

const std::vector<OptionSpec> &option_table();
const std::vector<CommandSpec> &command_table();
// Global options every command takes, before or after its name.
const std::vector<const char *> &global_options();

// Parses argv into o; returns -1 to go on, else the exit code (help,
// version, usage error: already printed).
int parse_command_line(int argc, char **argv, Options &o);

// The tool's own standard output; the library's progress lines go to
// standard error with --verbose, or nowhere.
FILE *tool_out();
void route_library_output(bool verbose);
// Writes what is buffered; false (and says why on stderr, once) when
// standard output cannot take it.
bool flush_tool_out();
// Closes the tool's output at exit; exit_failed when a write was lost.
int finish_tool_out(int rc);
void begin_library_capture();
std::string end_library_capture();

// Runs f with the library's standard output captured into text.
template <typename F> std::string library_output_of(F &&f)
{
	begin_library_capture();
	f();
	return end_library_capture();
}

// Whether vendor:product is one of the pen displays the library attaches.
bool accepted_pen(unsigned vendor, unsigned product);
// The hint shown when no pen display was found.
extern const char no_device_hint[];
// Attaches; on failure prints a hint (stderr, or JSON) and returns false.
bool attach_or_explain(bool json);
// With --wait, waits until a pen is attached; otherwise attach_or_explain.
// Returns false when there is none (or the wait was interrupted).
bool attach_for_watch(const Options &o);
// The attached node's path, from the library's descriptor.
std::string attached_node();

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

// Checks that a path can be written before watching starts (a missing file
// is created and removed again). On failure says why on stderr.
bool check_writable(const char *command, const std::string &path);
// draw: the picture format its name asks for, or empty when unknown.
std::string picture_format(const std::string &path);
std::string known_picture_formats();
// Writes a whole file; false with the system's reason in error.
bool write_whole_file(const std::string &path, const char *data, size_t size, std::string &error);
// watch --record: the recording, opened (and truncated) before the watch; -1 said why.
int open_recording(const std::string &path);
bool render_picture(const std::string &path, const std::string &format, const std::vector<TimedPoint> &points,
		    const MONITOR_BOUNDS &monitor, std::string &error);

int command_status(const Options &o);
int command_watch(const Options &o);
int command_log(const Options &o);
int command_draw(const Options &o);
int command_mode(const Options &o);
int command_probe(const Options &o);
int command_doctor(const Options &o);

#endif
