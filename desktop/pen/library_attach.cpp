// The library's attach, with what its shell's commands say on standard error kept to the library's lines.
#include "pen/library_attach.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "pendisplay_diag.h"

namespace {

std::atomic<bool> attaching{false};
sigset_t stop_signals; // set before the first attach, read-only after

sigset_t make_stop_signals()
{
	sigset_t set;
	sigemptyset(&set);
	for (int s : {SIGINT, SIGTERM, SIGHUP})
		sigaddset(&set, s);
	return set;
}

// Runs in each child the library forks for its xrandr pipelines, before
// the shell starts: only async-signal-safe calls. The child's standard
// error becomes its standard output as the tool left it, where the
// library's own lines go. The tool's own descriptor 2 stays as it is, for
// what the process itself says meanwhile (another thread, a preload).
void child_stderr_to_library_lines()
{
	if (!attaching.load(std::memory_order_relaxed))
		return;
	dup2(STDOUT_FILENO, STDERR_FILENO);
	sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);
}

} // namespace

int attach_library()
{
	// Without this, "Can't open display" or "xrandr: not found" would come
	// twice an attach, beside the tool's explanation of the same.
	static const int hooked = [] {
		stop_signals = make_stop_signals();
		return pthread_atfork(nullptr, nullptr, child_stderr_to_library_lines);
	}();
	(void)hooked;
	// The first attach starts the library's reader thread, which takes this
	// thread's mask: blocked there, a stop signal always reaches the thread
	// that waits for it, never the reader (which cannot act on it).
	sigset_t was;
	pthread_sigmask(SIG_BLOCK, &stop_signals, &was);
	attaching = true;
	int attached = GetDeviceStatus();
	attaching = false;
	pthread_sigmask(SIG_SETMASK, &was, nullptr);
	return attached;
}
