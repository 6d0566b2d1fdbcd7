// pendisplay-tool watch: each pen point as it comes, then a summary; --record keeps the raw reports too.
#include "commands/watch.h"

#include "commands/pen_watch.h"
#include "common/attach.h"
#include "common/files.h"
#include "common/output.h"

namespace {

int run(const Options &o)
{
	if (o.has("format") && o.record.empty()) {
		fprintf(stderr, "watch: --format goes with --record FILE\n");
		return exit_usage;
	}
	if (o.format != "pendisplay" && o.format != "hid-recorder") {
		fprintf(stderr, "watch: --format is pendisplay or hid-recorder, not '%s'\n", o.format.c_str());
		return exit_usage;
	}
	if (!o.record.empty() && !check_writable("watch", o.record))
		return exit_failed;
	if (!attach_or_wait(o.wait))
		return exit_no_device;
	int recording = -1;
	if (!o.record.empty() && (recording = open_recording(o.record)) < 0)
		return exit_failed;
	WatchResult r = watch_points(o, true, false, false, recording);
	print_summary(o, r);
	if (!o.record.empty() && !r.record_failed)
		fprintf(o.json ? stderr : tool_out(), "recorded %ld raw reports to %s\n", r.raw_reports,
			o.record.c_str());
	return watch_exit_code(r);
}

} // namespace

// clang-format off
const CommandSpec watch_command = {"watch", run,
	"watch [--seconds N] [--count N] [--json] [--wait] [--record FILE [--format F]]",
	"  Print each pen point (ms, x, y, pressure) until Ctrl-C, then a summary;\n"
	"  follows the pen through unplug and replug and the monitor through layout\n"
	"  changes. --record FILE also writes the raw reports as they come.",
	{"seconds", "count", "json", "wait", "record", "format"}};
// clang-format on
