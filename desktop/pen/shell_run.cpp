// Runs a command line through /bin/sh within a time limit, its standard output and error kept apart.
#include "pen/shell_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Above the standard three, close-on-exec: a stream the tool's caller
// closed must not be taken for one of the command's.
int off_stdio(int desc)
{
	if (desc < 0 || desc > STDERR_FILENO)
		return desc;
	int moved = fcntl(desc, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	close(desc);
	return moved;
}

bool make_pipe(int ends[2])
{
	if (pipe2(ends, O_CLOEXEC) < 0)
		return false;
	ends[0] = off_stdio(ends[0]);
	ends[1] = off_stdio(ends[1]);
	return ends[0] >= 0 && ends[1] >= 0;
}

void close_all(std::initializer_list<int> descs)
{
	for (int d : descs)
		if (d >= 0)
			close(d);
}

// A file that holds input, read from its start.
int input_file(const std::string &input)
{
	int f = off_stdio(memfd_create("pendisplay-tool-input", MFD_CLOEXEC));
	if (f < 0)
		return -1;
	if (write(f, input.data(), input.size()) != ssize_t(input.size()) || lseek(f, 0, SEEK_SET) != 0) {
		close(f);
		return -1;
	}
	return f;
}

int ms_until(Clock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
	return left > 0 ? int(left) : 0;
}

// Reads both pipes until each has ended and waits for the shell to end;
// false when the deadline comes first. exited is the shell's pidfd, or -1
// where the kernel has none (then the wait is left to waitpid).
bool wait_for_end(int out, int err, int exited, ShellRun &r, Clock::time_point deadline)
{
	pollfd p[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {exited, POLLIN, 0}};
	std::string *text[2] = {&r.out, &r.err};
	while (p[0].fd >= 0 || p[1].fd >= 0 || p[2].fd >= 0) {
		int ready = poll(p, 3, ms_until(deadline));
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0)
			return false;
		if (p[2].revents)
			p[2].fd = -1; // poll passes over a negative descriptor
		for (int i = 0; i < 2; i++) {
			if (!p[i].revents)
				continue;
			char chunk[4096];
			ssize_t n = read(p[i].fd, chunk, sizeof chunk);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				p[i].fd = -1;
			else
				text[i]->append(chunk, size_t(n));
		}
	}
	return true;
}

int wait_status(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0)
		if (errno != EINTR)
			return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ShellRun run_shell(const std::string &command, const std::string &input, int limit_ms)
{
	ShellRun r;
	Clock::time_point start = Clock::now();
	int out[2] = {-1, -1}, err[2] = {-1, -1};
	int in = input.empty() ? off_stdio(open("/dev/null", O_RDONLY | O_CLOEXEC)) : input_file(input);
	if (in < 0 || !make_pipe(out) || !make_pipe(err)) {
		close_all({in, out[0], out[1], err[0], err[1]});
		return r;
	}

	posix_spawn_file_actions_t files;
	posix_spawn_file_actions_init(&files);
	posix_spawn_file_actions_adddup2(&files, in, STDIN_FILENO);
	posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&files, err[1], STDERR_FILENO);
	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	// A group of its own, so that the whole pipeline ends at the limit.
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
	posix_spawnattr_setpgroup(&attr, 0);
	char sh[] = "sh", dash_c[] = "-c";
	char *argv[] = {sh, dash_c, const_cast<char *>(command.c_str()), nullptr};
	pid_t pid = -1;
	int spawned = posix_spawn(&pid, "/bin/sh", &files, &attr, argv, environ);
	posix_spawnattr_destroy(&attr);
	posix_spawn_file_actions_destroy(&files);
	close_all({in, out[1], err[1]});
	if (spawned != 0) {
		close_all({out[0], err[0]});
		return r;
	}

	Clock::time_point deadline = start + std::chrono::milliseconds(limit_ms);
	int exited = off_stdio(int(syscall(SYS_pidfd_open, pid, 0)));
	r.timed_out = !wait_for_end(out[0], err[0], exited, r, deadline);
	close_all({out[0], err[0], exited});
	if (r.timed_out)
		kill(-pid, SIGKILL);
	r.status = wait_status(pid);
	if (r.timed_out)
		r.status = -1;
	r.elapsed_ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
	return r;
}
