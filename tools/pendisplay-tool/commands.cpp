// pendisplay-tool watch, log, draw, mode and probe.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pendisplay_diag.h"
#include "tool.h"

namespace {

// Carries out the commands once the command line is parsed, each returning the process's exit
// status. watch, log and draw attach, collect points through watch_points(), print the summary and
// then deal with their own file; finish_watch() turns a failed output or recording into a failure
// at the end. mode and probe capture what the library prints during a call and judge success by
// the text found in it. Arguments and target files are checked before the attach where that is
// possible, so a mistake shows before the pen is used.
int finish_watch(const WatchResult &r)
{
	if (r.output_failed || r.record_failed)
		return exit_failed;
	return exit_done;
}

// Newlines in path between byte offset and its end: the lines added since
// then. Only up to the size the file has now: a device in its place would
// read for ever.
long lines_after(const std::string &path, off_t offset)
{
	int f = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	struct stat st;
	if (f < 0 || fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || lseek(f, offset, SEEK_SET) != offset) {
		if (f >= 0)
			close(f);
		// -1 says the file could not be opened; one that is not regular or cannot be positioned
		// counts as 0 new lines.
		return f < 0 ? -1 : 0;
	}
	long lines = 0;
	char chunk[4096];
	// Negative when the file has shrunk since; the loop then does not run and the count is 0.
	off_t left = st.st_size - offset;
	ssize_t n;
	// A read error or an early end stops the loop, and the lines counted so far are returned.
	while (left > 0 && (n = read(f, chunk, size_t(std::min<off_t>(left, sizeof chunk)))) > 0) {
		for (ssize_t i = 0; i < n; i++)
			lines += chunk[i] == '\n';
		left -= n;
	}
	close(f);
	return lines;
}

} // namespace

int command_watch(const Options &o)
{
	// A format alone would have no effect, so it is refused instead of being ignored.
	if (o.has("format") && o.record.empty()) {
		fprintf(stderr, "watch: --format goes with --record FILE\n");
		return exit_usage;
	}
	if (o.format != "pendisplay" && o.format != "hid-recorder") {
		fprintf(stderr, "watch: --format is pendisplay or hid-recorder, not '%s'\n", o.format.c_str());
		return exit_usage;
	}
	// Found out now, not after the user has drawn for a while and the points are lost.
	if (!o.record.empty() && !check_writable("watch", o.record))
		return exit_failed;
	if (!attach_for_watch(o))
		return exit_no_device;
	int recording = -1;
	if (!o.record.empty() && (recording = open_recording(o.record)) < 0)
		return exit_failed;
	// Of the three flags log alone sets the second and draw alone the third; the last argument is
	// the recording's descriptor, -1 for none.
	WatchResult r = watch_points(o, true, false, false, recording);
	print_summary(o, r);
	// With --json this note goes to standard error, to keep plain text out of the JSON.
	if (!o.record.empty() && !r.record_failed)
		fprintf(o.json ? stderr : tool_out(), "recorded %ld raw reports to %s\n", r.raw_reports,
			o.record.c_str());
	return finish_watch(r);
}

int command_log(const Options &o)
{
	if (!attach_for_watch(o))
		return exit_no_device;
	// The library's logger drops a line it cannot write without a word,
	// so the tool checks the file itself, before and after.
	std::string path = std::string(pPath) + "/so.log";
	// Opened for appending and without truncation, so earlier lines stay; a missing file is
	// created for its owner only.
	int f = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	struct stat before = {};
	if (f < 0 || fstat(f, &before) != 0) {
		fprintf(stderr, "log: cannot write %s: %s\n", path.c_str(), strerror(errno));
		if (f >= 0)
			close(f);
		return exit_failed;
	}
	// Only the size is needed from here on: it is the offset lines_after() starts from.
	close(f);
	WatchResult r = watch_points(o, true, true, false, -1);
	print_summary(o, r);
	long added = lines_after(path, before.st_size);
	// With 120 points the file must have gained exactly 120 lines; 118 means lines were dropped. A
	// result of -1 matches no count, so a file that no longer opens fails here too.
	if (added != long(r.points.size())) {
		fprintf(stderr, "log: %s grew by %ld lines, not by the %zu points logged\n", path.c_str(),
			added < 0 ? 0 : added, r.points.size());
		return exit_failed;
	}
	fprintf(tool_out(), "appended %zu lines to %s\n", r.points.size(), path.c_str());
	return finish_watch(r);
}

int command_draw(const Options &o)
{
	if (o.out.empty()) {
		fprintf(stderr, "draw: --out FILE is required\n");
		return exit_usage;
	}
	// The format comes from the file name alone, so a name that gives none is turned down before
	// anything is attached.
	std::string format = picture_format(o.out);
	if (format.empty()) {
		fprintf(stderr, "draw: cannot tell a picture format from the name %s; known suffixes: %s\n",
			o.out.c_str(), known_picture_formats().c_str());
		return exit_usage;
	}
	if (!check_writable("draw", o.out))
		return exit_failed;
	if (!attach_for_watch(o))
		return exit_no_device;
	WatchResult r = watch_points(o, true, false, true, -1);
	print_summary(o, r);
	// Checked before rendering, so no picture of points piled on one spot is written.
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
	// The picture is written even if the watch's own output failed, but the status still tells of
	// that failure.
	return finish_watch(r);
}

int command_mode(const Options &o)
{
	// args[0] is read without a size check: this relies on parse_command_line() enforcing a
	// min_args of at least 1 for this command.
	if (o.args[0] != "0" && o.args[0] != "1") {
		fprintf(stderr, "mode: give 0 or 1\n");
		return exit_usage;
	}
	if (!attach_or_explain(false))
		return exit_no_device;
	int flag = o.args[0] == "1";
	std::string said = library_output_of([&] { SetPenMouse(flag); });
	// This text is the only sign of success used here; if the library words it differently, a mode
	// that was sent is reported as failed.
	bool sent = said.find("SendData2 size:8") != std::string::npos;
	// Which selector means pen and which mouse is the device's convention.
	fprintf(tool_out(), "mode %d: selector byte 0x%02x %s\n", flag, flag ? 0x67 : 0x64,
		sent ? "sent" : "NOT sent (the write failed)");
	return sent ? exit_done : exit_failed;
}

int command_probe(const Options &o)
{
	// Asked before the attach, so without --yes the device is left alone.
	if (!o.yes) {
		fprintf(stderr, "probe writes feature report 9 and output report 1 to the device; "
				"run 'pendisplay-tool probe --yes' to go ahead\n");
		return exit_usage;
	}
	if (!attach_or_explain(false))
		return exit_no_device;
	std::string said = library_output_of([] { test(); });
	fputs(said.c_str(), tool_out());
	// The probe goes on after a failed step; its success lines tell which
	// steps went through (the failures are on standard error).
	int failed = 0;
	// Each text that is missing adds one: with the first two found and the third not, the message
	// says 1 of 3.
	for (const char *done : {"ioctl HIDIOCSFEATURE returned:", "ioctl HIDIOCGFEATURE returned:", "write() wrote"})
		failed += said.find(done) == std::string::npos;
	if (failed) {
		fprintf(stderr, "probe: %d of 3 steps failed\n", failed);
		return exit_failed;
	}
	return exit_done;
}
