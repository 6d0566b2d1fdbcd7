// Blocking calls for test helpers, resumed when a signal interrupts them (EINTR).
#ifndef PENDISPLAY_TEST_RESTARTABLE_H
#define PENDISPLAY_TEST_RESTARTABLE_H

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A test may run the library's profiling timer, whose handler is installed
// without SA_RESTART: any thread's read, poll or wait can then fail with
// EINTR, which is no end of file, no timeout and no lost child.

inline ssize_t read_restarting(int fd, void *buf, size_t size)
{
	ssize_t n;
	do
		n = read(fd, buf, size);
	while (n < 0 && errno == EINTR);
	return n;
}

// Polls until an event or until timeout_ms in all (-1: no limit) have
// passed, however often a signal cuts the wait short.
inline int poll_restarting(pollfd *fds, nfds_t count, int timeout_ms)
{
	using Clock = std::chrono::steady_clock;
	auto end = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
	for (;;) {
		int left = timeout_ms;
		if (timeout_ms > 0) {
			auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
			left = rest > 0 ? int(rest) : 0;
		}
		int n = poll(fds, count, left);
		if (n >= 0 || errno != EINTR)
			return n;
	}
}

inline pid_t waitpid_restarting(pid_t pid, int *status, int options)
{
	pid_t rc;
	do
		rc = waitpid(pid, status, options);
	while (rc < 0 && errno == EINTR);
	return rc;
}

#endif
