// Redirects a standard stream with dup2 and puts it back; no dependency beyond libc.
#include "stream_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

void flush_both()
{
	fflush(stdout);
	fflush(stderr);
}

} // namespace

StreamRedirect::StreamRedirect(int stream, int target) : stream_(stream)
{
	redirect(target);
}

StreamRedirect::StreamRedirect(int stream, const char *path, int extra_flags) : stream_(stream)
{
	int target = open(path, O_WRONLY | O_CLOEXEC | extra_flags, 0600);
	if (target < 0)
		return;
	redirect(target);
	close(target);
}

StreamRedirect::~StreamRedirect()
{
	restore();
}

void StreamRedirect::redirect(int target)
{
	if (target < 0)
		return;
	flush_both();
	// Above the standard three, and not inherited by the commands the
	// library runs through popen.
	saved_ = fcntl(stream_, F_DUPFD_CLOEXEC, 3);
	if (saved_ < 0)
		return;
	if (dup2(target, stream_) < 0) {
		close(saved_);
		saved_ = -1;
	}
}

void StreamRedirect::restore()
{
	if (saved_ < 0)
		return;
	flush_both();
	dup2(saved_, stream_);
	close(saved_);
	saved_ = -1;
}
