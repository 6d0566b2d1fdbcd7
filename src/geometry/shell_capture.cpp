// Runs a command line through /bin/sh and captures its standard output, whole or its first 8 bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver_state.h"

namespace {

const char child_line[] = "child process \n";

// A normal xrandr pipeline ends within a few tens of milliseconds; one whose
// X server stopped answering, or that feeds grep an endless line, never
// would. Past pendisplay_command_limit_ms, the pipeline is ended and what
// was read is kept.

// Runs between fork and exec in a process that has other threads: only
// async-signal-safe calls from here on.
[[noreturn]] void run_child(int pipe_read, int pipe_write, char *command)
{
	if (write(STDOUT_FILENO, child_line, sizeof child_line - 1) < 0) {
		// The line is informational; the command runs regardless.
	}
	// A group of its own, so that the parent can end the whole pipeline.
	// Done after the line above: with a terminal's tostop set, a write
	// to the terminal from a background group would stop the child. The
	// commands write only to the pipe; a complaint of theirs on a
	// terminal's standard error under tostop, or a read from the terminal,
	// would stop them until the deadline ends them.
	setpgid(0, 0);
	close(pipe_read);
	// Both pipe ends lie above the standard streams (see keep_off_stdio).
	if (dup2(pipe_write, STDOUT_FILENO) != STDOUT_FILENO)
		_exit(127);
	close(pipe_write);
	char sh[] = "sh";
	char dash_c[] = "-c";
	char *argv[] = {sh, dash_c, command, nullptr};
	execv("/bin/sh", argv);
	_exit(127);
}

long long now_ms()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

int ms_left(long long deadline)
{
	long long left = deadline - now_ms();
	return left > 0 ? int(left) : 0;
}

// Waits until the pipe is readable or the deadline passes; false on the latter.
bool wait_readable(int pipe_read, long long deadline)
{
	for (;;) {
		pollfd pfd = {pipe_read, POLLIN, 0};
		int ready = poll(&pfd, 1, ms_left(deadline));
		if (ready > 0)
			return true;
		if (ready == 0 || errno != EINTR)
			return false;
	}
}

int capture(int pipe_read, char *out, int room, long long deadline)
{
	int held = 0;
	while (held < room) {
		if (!wait_readable(pipe_read, deadline))
			break;
		ssize_t n = read(pipe_read, out + held, size_t(room - held));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		held += int(n);
	}
	return held;
}

// Reaps the child, ending its process group once the deadline has passed.
int reap(pid_t pid, long long deadline)
{
	const timespec pause = {0, 1000000};
	for (;;) {
		int rc = waitpid(pid, nullptr, WNOHANG);
		if (rc == pid)
			return 0;
		if (rc < 0 && errno != EINTR)
			return -1;
		if (rc == 0 && ms_left(deadline) == 0)
			break;
		nanosleep(&pause, nullptr);
	}
	// The child may not have made its group yet; then end it alone.
	if (kill(-pid, SIGKILL) < 0)
		kill(pid, SIGKILL);
	int rc;
	do
		rc = waitpid(pid, nullptr, 0);
	while (rc < 0 && errno == EINTR);
	return rc < 0 ? -1 : 0;
}

} // namespace

int mysystem(char *command, char *out, int size)
{
	if (size < 1)
		return -1;
	memset(out, 0, size_t(size));

	// Close-on-exec, so that a program another thread starts meanwhile
	// does not inherit the write end and keep the capture open.
	int pipefd[2];
	if (pipe2(pipefd, O_CLOEXEC) < 0)
		return -1;
	pipefd[0] = keep_off_stdio(pipefd[0]);
	pipefd[1] = keep_off_stdio(pipefd[1]);
	if (pipefd[0] < 0 || pipefd[1] < 0) {
		if (pipefd[0] >= 0)
			close(pipefd[0]);
		if (pipefd[1] >= 0)
			close(pipefd[1]);
		return -1;
	}

	// Anything still buffered would otherwise be written by both processes.
	fflush(stdout);
	pid_t pid = fork();
	if (pid < 0) {
		close(pipefd[0]);
		close(pipefd[1]);
		return -1;
	}
	if (pid == 0)
		run_child(pipefd[0], pipefd[1], command);

	long long deadline = now_ms() + pendisplay_command_limit_ms;
	printf("parent process \n");
	close(pipefd[1]);
	capture(pipefd[0], out, size - 1, deadline);
	close(pipefd[0]);
	return reap(pid, deadline);
}

int readDispInfo(char *command, char *out)
{
	FILE *stream = popen(command, "re");
	if (!stream)
		return -1;
	size_t n = fread(out, 1, 8, stream);
	pclose(stream);
	return int(n);
}
