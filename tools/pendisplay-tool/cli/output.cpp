// Keeps the tool's output clean: the library prints on descriptor 1, the tool on a copy of it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "cli/output.h"

#include "cli/command.h"
#include "stream_redirect.h"

namespace {

FILE *out_stream;
std::optional<StreamRedirect> routed;  // descriptor 1 to stderr or /dev/null
std::optional<StreamRedirect> capture; // descriptor 1 into a temporary file, nested
int capture_file = -1;
bool out_failed;
bool out_closed; // started without descriptor 1

void report_out_error(int err)
{
	if (out_failed)
		return;
	out_failed = true;
	fprintf(stderr, "pendisplay-tool: cannot write standard output: %s\n", strerror(err));
}

} // namespace

FILE *tool_out()
{
	return out_stream ? out_stream : stdout;
}

void route_library_output(bool verbose)
{
	if (verbose)
		routed.emplace(STDOUT_FILENO, STDERR_FILENO);
	else
		routed.emplace(STDOUT_FILENO, "/dev/null");
	if (!routed->active())
		return;
	int copy = fcntl(routed->saved(), F_DUPFD_CLOEXEC, 3);
	out_stream = copy >= 0 ? fdopen(copy, "w") : nullptr;
}

void note_stdout_closed()
{
	out_closed = true;
}

bool flush_tool_out()
{
	if (out_closed) {
		report_out_error(EBADF);
		return false;
	}
	FILE *out = tool_out();
	errno = 0;
	if (fflush(out) == 0 && !ferror(out))
		return !out_failed;
	report_out_error(errno ? errno : EIO);
	return false;
}

int finish_tool_out(int rc)
{
	bool ok = flush_tool_out();
	if (out_stream) {
		errno = 0;
		if (fclose(out_stream) != 0 && ok) {
			report_out_error(errno ? errno : EIO);
			ok = false;
		}
		out_stream = nullptr;
	}
	// The library's lines, wherever they go, leave before the tool does.
	fflush(stdout);
	return ok ? rc : (rc == exit_done ? exit_failed : rc);
}

void begin_library_capture()
{
	capture_file = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (capture_file >= 0)
		capture.emplace(STDOUT_FILENO, capture_file);
}

std::string end_library_capture()
{
	capture.reset();
	std::string text;
	if (capture_file < 0)
		return text;
	lseek(capture_file, 0, SEEK_SET);
	char chunk[1024];
	ssize_t n;
	while ((n = read(capture_file, chunk, sizeof chunk)) > 0)
		text.append(chunk, size_t(n));
	close(capture_file);
	capture_file = -1;
	// Still show it where the library's output goes.
	ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
	(void)ignored;
	return text;
}
