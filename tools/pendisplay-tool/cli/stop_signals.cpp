// The tool's one signal handler: a byte into a pipe, so every loop waits on the signals as on a descriptor.
#include "cli/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace {

int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t stopped;

void on_signal(int)
{
	int saved = errno;
	stopped = 1;
	char c = 1;
	ssize_t ignored = write(signal_pipe[1], &c, 1);
	(void)ignored;
	errno = saved;
}

} // namespace

int stop_signal_fd()
{
	if (signal_pipe[0] >= 0)
		return signal_pipe[0];
	if (pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) < 0)
		return -1;
	struct sigaction act = {};
	act.sa_handler = on_signal;
	for (int s : {SIGINT, SIGTERM, SIGHUP})
		sigaction(s, &act, nullptr);
	// A bridge that executed itself anew kept them blocked through the exec:
	// one that came meanwhile is taken now.
	sigset_t set = stop_signal_set();
	sigprocmask(SIG_UNBLOCK, &set, nullptr);
	return signal_pipe[0];
}

bool stop_requested()
{
	return stopped != 0;
}

sigset_t stop_signal_set()
{
	sigset_t set;
	sigemptyset(&set);
	for (int s : {SIGINT, SIGTERM, SIGHUP})
		sigaddset(&set, s);
	return set;
}
