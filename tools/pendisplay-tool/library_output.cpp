// Keeps the tool's output clean: the library prints on descriptor 1, the tool on a copy of it.
#include <fcntl.h>
#include <unistd.h>

#include "tool.h"

namespace {

FILE *out_stream;
int library_target = -1; // where descriptor 1 points between captures
int capture_file = -1;

} // namespace

FILE *tool_out()
{
	return out_stream ? out_stream : stdout;
}

void route_library_output(bool verbose)
{
	fflush(stdout);
	out_stream = fdopen(dup(STDOUT_FILENO), "w");
	library_target = verbose ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
	dup2(library_target, STDOUT_FILENO);
}

void begin_library_capture()
{
	fflush(stdout);
	capture_file = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (capture_file >= 0)
		dup2(capture_file, STDOUT_FILENO);
}

std::string end_library_capture()
{
	fflush(stdout);
	dup2(library_target, STDOUT_FILENO);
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
	if (library_target >= 0) {
		// Still show it where the library's output goes.
		ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
		(void)ignored;
	}
	return text;
}
