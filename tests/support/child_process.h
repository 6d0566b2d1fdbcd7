// Forked test children: their exit status, and a wait that gives up on a hung child.
#ifndef PENDISPLAY_TEST_CHILD_PROCESS_H
#define PENDISPLAY_TEST_CHILD_PROCESS_H

#include <csignal>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// "exit N", "signal N" or "hung" (the child was killed after timeout_ms).
inline std::string wait_child(pid_t pid, int timeout_ms = 10000)
{
	const timespec pause = {0, 2000000};
	int status = 0;
	for (int waited = 0;; waited += 2) {
		pid_t rc = waitpid(pid, &status, WNOHANG);
		if (rc == pid)
			break;
		if (rc < 0)
			return "not a child";
		if (waited >= timeout_ms) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			return "hung";
		}
		nanosleep(&pause, nullptr);
	}
	if (WIFEXITED(status))
		return "exit " + std::to_string(WEXITSTATUS(status));
	return "signal " + std::to_string(WTERMSIG(status));
}

#endif
