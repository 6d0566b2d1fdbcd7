// pendisplay-tool draw: watch one piece of writing, then render its strokes into a picture.
#include "commands/draw.h"

#include "commands/pen_watch.h"
#include "commands/picture.h"
#include "common/attach.h"
#include "common/files.h"
#include "common/output.h"

namespace {

int run(const Options &o)
{
	std::string out = o.text("out");
	if (out.empty()) {
		fprintf(stderr, "draw: --out FILE is required\n");
		return exit_usage;
	}
	std::string format = picture_format(out);
	if (format.empty()) {
		fprintf(stderr, "draw: cannot tell a picture format from the name %s; known suffixes: %s\n",
			out.c_str(), known_picture_formats().c_str());
		return exit_usage;
	}
	if (!check_writable("draw", out))
		return exit_failed;
	if (!attach_or_wait(o.has("wait")))
		return exit_no_device;
	WatchPlan plan = plan_from(o);
	plan.idle_ms = o.number("idle-ms", 1500);
	WatchResult r = watch_points(plan);
	print_summary(plan.json, r);
	if (r.monitor_missing) {
		fprintf(stderr, "draw: no monitor geometry, so every point is at (0,0); %s not written\n",
			out.c_str());
		return exit_no_monitor;
	}
	tagDEVICE_INFO info = {};
	GetDeviceInfo(&info);
	std::string error;
	if (!render_picture(out, format, r.points, info.MonitorBounds, error)) {
		fprintf(stderr, "draw: cannot write %s: %s\n", out.c_str(), error.c_str());
		return exit_failed;
	}
	fprintf(tool_out(), "wrote %s\n", out.c_str());
	return watch_exit_code(r);
}

} // namespace

const CommandSpec draw_command = {"draw", run, "draw --out FILE [--seconds N] [--idle-ms MS] [--wait]", "  Watch until the pen has been up for MS (default 1500) after writing,\n"
													"  then render the strokes over the monitor's rectangle into FILE (.png,\n"
													"  .jpg, .bmp, ...).",
				  {{"out", ValueKind::text, "FILE", "the picture to write; its suffix names the format"}, seconds_option, {"idle-ms", ValueKind::positive, "MS", "stop once the pen has been up MS milliseconds (default 1500)"}, wait_option}};
