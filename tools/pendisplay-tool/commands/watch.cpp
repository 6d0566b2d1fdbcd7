// pendisplay-tool watch: each pen point as it comes, then a summary; --record keeps the raw reports too.
#include "commands/watch.h"

#include "watching/pen_watch.h"
#include "cli/attach.h"
#include "cli/files.h"
#include "cli/output.h"

namespace {

// Usage errors and an unwritable recording path are found before the attach, so they are reported
// without a pen and before any wait for one.
int run(const Options &o)
{
	WatchPlan plan = plan_from(o);
	plan.record = o.text("record");
	plan.format = o.text("format", "pendisplay");
	// The test is on the option being given, since plan.format has a default and is not empty even
	// without --format.
	if (o.has("format") && plan.record.empty()) {
		fprintf(stderr, "watch: --format goes with --record FILE\n");
		return exit_usage;
	}
	if (plan.format != "pendisplay" && plan.format != "hid-recorder") {
		fprintf(stderr, "watch: --format is pendisplay or hid-recorder, not '%s'\n", plan.format.c_str());
		return exit_usage;
	}
	if (!plan.record.empty() && !check_writable("watch", plan.record))
		return exit_failed;
	listen_before_attach();
	if (!attach_or_wait(o.has("wait")))
		return exit_no_device;
	// The recording is opened only once the pen is attached, so a run that finds no device returns
	// before this. A negative descriptor means that the open failed.
	if (!plan.record.empty() && (plan.recording = open_recording(plan.record)) < 0)
		return exit_failed;
	plan.announce = true;
	WatchResult r = watch_points(plan);
	// With reader_left set, the summary and the recording line are both skipped; the exit code
	// alone tells the outcome.
	if (r.reader_left)
		return watch_exit_code(r);
	print_summary(plan.json, r);
	// With --json this line goes to standard error, to keep plain words out of the JSON output.
	if (!plan.record.empty() && !r.record_failed)
		fprintf(plan.json ? stderr : tool_out(), "recorded %ld raw reports to %s\n", r.raw_reports,
			plan.record.c_str());
	return watch_exit_code(r);
}

} // namespace

// clang-format off
const CommandSpec watch_command = {"watch", run,
	"watch [--seconds N] [--count N] [--json] [--wait] [--record FILE [--format F]]",
	"  Print each pen point (ms, x, y, pressure) until Ctrl-C, then a summary;\n"
	"  follows the pen through unplug and replug and the monitor through layout\n"
	"  changes. --record FILE also writes the raw reports as they come.",
	{seconds_option, count_option, json_option, wait_option,
	 {"record", ValueKind::text, "FILE", "also write the raw reports to FILE as they come"},
	 {"format", ValueKind::text, "FORMAT", "recording format: pendisplay (default) or hid-recorder"}}};
// clang-format on
