// pendisplay-tool draw: watch one piece of writing, then render its strokes into a picture.
#include "commands/draw.h"

#include "watching/pen_watch.h"
#include "watching/picture.h"
#include "cli/attach.h"
#include "cli/files.h"
#include "pen/monitor_choice.h"
#include "cli/output.h"

namespace {

// Records one piece of writing and renders it as a picture. What can fail beforehand is tested
// before the user writes: the file's name and format, write access, the pen and the monitor. The
// watch then collects points until the pen has been up long enough, and the picture is drawn only
// if at least one point has pressure.
bool has_stroke(const std::vector<TimedPoint> &points)
{
	for (const TimedPoint &p : points)
		if (p.point.pressure > 0)
			return true;
	return false;
}

int run(const Options &o)
{
	std::string out = o.text("out");
	if (out.empty()) {
		fprintf(stderr, "draw: --out FILE is required\n");
		return exit_usage;
	}
	// The format comes from the suffix alone, so an unknown one is refused before a device is
	// needed.
	std::string format = picture_format(out);
	if (format.empty()) {
		fprintf(stderr, "draw: cannot tell a picture format from the name %s; known suffixes: %s\n",
			out.c_str(), known_picture_formats().c_str());
		return exit_usage;
	}
	if (!check_writable("draw", out))
		return exit_failed;
	listen_before_attach();
	if (!attach_or_wait(o.has("wait")))
		return exit_no_device;
	// Without the monitor every point is (0,0): say so before the user
	// writes a word for nothing.
	if (!library_has_monitor()) {
		fprintf(stderr, "draw: no monitor geometry: %s; %s not written\n",
			missing_monitor_reason(choose_monitor()).c_str(), out.c_str());
		return exit_no_monitor;
	}
	WatchPlan plan = plan_from(o);
	// Replaces the plan's idle time; the default of 1500 is announced as 1.5 s.
	plan.idle_ms = o.number("idle-ms", 1500);
	fprintf(stderr, "draw: write on the pen display, then lift the pen: the drawing ends %g s after it\n",
		plan.idle_ms / 1000);
	WatchResult r = watch_points(plan);
	print_summary(plan.json, r);
	// Tested again although the monitor was there before the watch, because the result carries its
	// own finding.
	if (r.monitor_missing) {
		fprintf(stderr, "draw: no monitor geometry, so every point is at (0,0); %s not written\n",
			out.c_str());
		return exit_no_monitor;
	}
	// Points of a hovering pen have pressure 0 and leave no stroke, so they alone make no picture.
	if (!has_stroke(r.points)) {
		fprintf(stderr, "draw: %s; %s not written\n",
			r.points.empty() ? "no pen reports received" : "the pen never touched the screen", out.c_str());
		return exit_failed;
	}
	tagDEVICE_INFO info = {};
	GetDeviceInfo(&info);
	std::string error;
	if (!render_picture(out, format, r.points, info.MonitorBounds, error)) {
		fprintf(stderr, "draw: cannot write %s: %s\n", out.c_str(), error.c_str());
		return exit_failed;
	}
	fprintf(tool_out(), "wrote %s\n", out.c_str());
	// The picture is written by now, but the way the watch ended still decides the exit code.
	return watch_exit_code(r);
}

} // namespace

const CommandSpec draw_command = {"draw", run, "draw --out FILE [--seconds N] [--idle-ms MS] [--wait]", "  Watch until the pen has been up for MS (default 1500) after writing,\n"
													"  then render the strokes over the monitor's rectangle into FILE (.png,\n"
													"  .jpg, .bmp, ...).",
				  {{"out", ValueKind::text, "FILE", "the picture to write; its suffix names the format"}, seconds_option, {"idle-ms", ValueKind::positive, "MS", "stop once the pen has been up MS milliseconds (default 1500)"}, wait_option}};
