// Keeps the tool's output clean: the library prints on descriptor 1, the tool on a copy of it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "cli/output.h"

#include "cli/command.h"
#include "pen/library_output.h"

namespace {

FILE *out_stream;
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

void route_tool_output(bool verbose)
{
	int copy = route_library_output(verbose);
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
