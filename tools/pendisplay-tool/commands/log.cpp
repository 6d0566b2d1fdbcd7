// pendisplay-tool log: watch, and append each point to the library's coordinate log.
#include "commands/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "watching/pen_watch.h"
#include "cli/attach.h"
#include "cli/output.h"
#include "pendisplay_diag.h"

namespace {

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
		return f < 0 ? -1 : 0;
	}
	long lines = 0;
	char chunk[4096];
	off_t left = st.st_size - offset;
	ssize_t n;
	while (left > 0 && (n = read(f, chunk, size_t(std::min<off_t>(left, sizeof chunk)))) > 0) {
		for (ssize_t i = 0; i < n; i++)
			lines += chunk[i] == '\n';
		left -= n;
	}
	close(f);
	return lines;
}

int run(const Options &o)
{
	listen_before_attach();
	if (!attach_or_wait(o.has("wait")))
		return exit_no_device;
	// The library's logger drops a line it cannot write without a word,
	// so the tool checks the file itself, before and after.
	std::string path = std::string(pPath) + "/so.log";
	int f = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	struct stat before = {};
	if (f < 0 || fstat(f, &before) != 0) {
		fprintf(stderr, "log: cannot write %s: %s\n", path.c_str(), strerror(errno));
		if (f >= 0)
			close(f);
		return exit_failed;
	}
	close(f);
	WatchPlan plan = plan_from(o);
	plan.log = true;
	WatchResult r = watch_points(plan);
	print_summary(plan.json, r);
	long added = lines_after(path, before.st_size);
	if (added != long(r.points.size())) {
		fprintf(stderr, "log: %s grew by %ld lines, not by the %zu points logged\n", path.c_str(),
			added < 0 ? 0 : added, r.points.size());
		return exit_failed;
	}
	fprintf(tool_out(), "appended %zu lines to %s\n", r.points.size(), path.c_str());
	return watch_exit_code(r);
}

} // namespace

const CommandSpec log_command = {"log", run, "log [--seconds N] [--count N] [--wait]", "  Like watch, and append each point to so.log in the working directory.", {seconds_option, count_option, wait_option}};
