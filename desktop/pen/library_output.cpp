// Where the library's progress lines go: descriptor 1 pointed elsewhere, or into a file for a moment.
#include "pen/library_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "stream_redirect.h"

namespace {

std::optional<StreamRedirect> routed;  // descriptor 1 to stderr or /dev/null
std::optional<StreamRedirect> capture; // descriptor 1 into a temporary file, nested
int capture_file = -1;

} // namespace

int route_library_output(bool verbose)
{
	if (verbose)
		routed.emplace(STDOUT_FILENO, STDERR_FILENO);
	else
		routed.emplace(STDOUT_FILENO, "/dev/null");
	if (!routed->active())
		return -1;
	return fcntl(routed->saved(), F_DUPFD_CLOEXEC, 3);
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
