// The library's attach, with what its shell's commands say on standard error kept to the library's lines.
#include "pen/library_attach.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "pendisplay_diag.h"

namespace {

std::atomic<bool> attaching{false};

// Runs in each child the library forks for its xrandr pipelines, before
// the shell starts: only async-signal-safe calls. The child's standard
// error becomes its standard output as the tool left it, where the
// library's own lines go. The tool's own descriptor 2 stays as it is, for
// what the process itself says meanwhile (another thread, a preload).
void child_stderr_to_library_lines()
{
	if (attaching.load(std::memory_order_relaxed))
		dup2(STDOUT_FILENO, STDERR_FILENO);
}

} // namespace

int attach_library()
{
	// Without this, "Can't open display" or "xrandr: not found" would come
	// twice an attach, beside the tool's explanation of the same.
	static const int hooked = pthread_atfork(nullptr, nullptr, child_stderr_to_library_lines);
	(void)hooked;
	attaching = true;
	int attached = GetDeviceStatus();
	attaching = false;
	return attached;
}
