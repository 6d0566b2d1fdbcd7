// Test children: their exit status, a wait that gives up on a hung child, whether one has ended.
#ifndef PENDISPLAY_TEST_CHILD_PROCESS_H
#define PENDISPLAY_TEST_CHILD_PROCESS_H

#include <csignal>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "restartable.h"

// "exit N", "signal N" or "hung" (the child was killed after timeout_ms).
inline std::string wait_child(pid_t pid, int timeout_ms = 10000)
{
	const timespec pause = {0, 2000000};
	int status = 0;
	for (int waited = 0;; waited += 2) {
		pid_t rc = waitpid_restarting(pid, &status, WNOHANG);
		if (rc == pid)
			break;
		if (rc < 0)
			return "not a child";
		if (waited >= timeout_ms) {
			kill(pid, SIGKILL);
			waitpid_restarting(pid, &status, 0);
			return "hung";
		}
		nanosleep(&pause, nullptr);
	}
	if (WIFEXITED(status))
		return "exit " + std::to_string(WEXITSTATUS(status));
	return "signal " + std::to_string(WTERMSIG(status));
}

// Gone, or a zombie that nobody but init will reap.
inline bool ended_now(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string text;
	if (!std::getline(stat, text))
		return true;
	size_t close = text.rfind(')');
	return close != std::string::npos && text.substr(close + 2, 1) == "Z";
}

// A process killed with its group dies a moment after kill() returns.
inline bool ended(pid_t pid)
{
	for (int i = 0; i < 200 && !ended_now(pid); i++)
		usleep(10000);
	return ended_now(pid);
}

#endif
