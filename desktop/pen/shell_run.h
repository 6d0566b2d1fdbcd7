// Runs a command line through /bin/sh within a time limit, its standard output and error kept apart.
#ifndef PENDISPLAY_DESKTOP_PEN_SHELL_RUN_H
#define PENDISPLAY_DESKTOP_PEN_SHELL_RUN_H

#include <string>

struct ShellRun {
	std::string out, err;
	int status = -1;        // the exit status; -1 when the shell could not start or was ended
	bool timed_out = false; // the time limit passed first, and the command was ended
	long elapsed_ms = 0;
};

// input becomes the command's standard input (empty: nothing to read).
// The command runs in a process group of its own, ended whole at the limit.
ShellRun run_shell(const std::string &command, const std::string &input, int limit_ms);

#endif
