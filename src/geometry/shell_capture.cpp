// Runs a command line through /bin/sh and captures its standard output, whole or its first 8 bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver_state.h"

namespace {

const char child_line[] = "child process \n";

// Runs between fork and exec in a process that has other threads: only
// async-signal-safe calls from here on.
[[noreturn]] void run_child(int pipe_read, int pipe_write, char *command)
{
	if (write(STDOUT_FILENO, child_line, sizeof child_line - 1) < 0) {
		// The line is informational; the command runs regardless.
	}
	close(pipe_read);
	if (pipe_write != STDOUT_FILENO) {
		if (dup2(pipe_write, STDOUT_FILENO) != STDOUT_FILENO)
			_exit(127);
		close(pipe_write);
	} else if (fcntl(STDOUT_FILENO, F_SETFD, 0) < 0) {
		_exit(127);
	}
	char sh[] = "sh";
	char dash_c[] = "-c";
	char *argv[] = {sh, dash_c, command, nullptr};
	execv("/bin/sh", argv);
	_exit(127);
}

int capture(int pipe_read, char *out, int room)
{
	int held = 0;
	while (held < room) {
		ssize_t n = read(pipe_read, out + held, size_t(room - held));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		held += int(n);
	}
	return held;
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

	printf("parent process \n");
	close(pipefd[1]);
	capture(pipefd[0], out, size - 1);
	close(pipefd[0]);

	int rc;
	do
		rc = waitpid(pid, nullptr, 0);
	while (rc < 0 && errno == EINTR);
	return rc < 0 ? -1 : 0;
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
