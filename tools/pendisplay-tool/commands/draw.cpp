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
	if (o.out.empty()) {
		fprintf(stderr, "draw: --out FILE is required\n");
		return exit_usage;
	}
	std::string format = picture_format(o.out);
	if (format.empty()) {
		fprintf(stderr, "draw: cannot tell a picture format from the name %s; known suffixes: %s\n",
			o.out.c_str(), known_picture_formats().c_str());
		return exit_usage;
	}
	if (!check_writable("draw", o.out))
		return exit_failed;
	if (!attach_or_wait(o.wait))
		return exit_no_device;
	WatchResult r = watch_points(o, true, false, true, -1);
	print_summary(o, r);
	if (r.monitor_missing) {
		fprintf(stderr, "draw: no monitor geometry, so every point is at (0,0); %s not written\n",
			o.out.c_str());
		return exit_no_monitor;
	}
	tagDEVICE_INFO info = {};
	GetDeviceInfo(&info);
	std::string error;
	if (!render_picture(o.out, format, r.points, info.MonitorBounds, error)) {
		fprintf(stderr, "draw: cannot write %s: %s\n", o.out.c_str(), error.c_str());
		return exit_failed;
	}
	fprintf(tool_out(), "wrote %s\n", o.out.c_str());
	return watch_exit_code(r);
}

} // namespace

const CommandSpec draw_command = {"draw", run, "draw --out FILE [--seconds N] [--idle-ms MS] [--wait]",
				  "  Watch until the pen has been up for MS (default 1500) after writing,\n"
				  "  then render the strokes over the monitor's rectangle into FILE (.png,\n"
				  "  .jpg, .bmp, ...).",
				  {"out", "seconds", "idle-ms", "wait"}};
