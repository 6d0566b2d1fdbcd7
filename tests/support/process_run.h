// Runs a program as a separate process, optionally with the virtual digitizer preloaded, and collects its output.
#ifndef PENDISPLAY_TEST_PROCESS_RUN_H
#define PENDISPLAY_TEST_PROCESS_RUN_H

#include <map>
#include <string>
#include <vector>

struct ProcessRun {
	int status; // exit status, 128 + signal, or -1 when it did not start
	std::string out, err;
};

// The child gets this process's environment with settings added or
// replaced; preload, when given, goes first in LD_PRELOAD. With
// interrupt_after_ms it gets SIGINT that long after it started. A child
// still running after a minute is killed.
ProcessRun run_process(const std::string &path, const std::vector<std::string> &args,
		       const std::map<std::string, std::string> &settings = {}, const std::string &preload = "",
		       int interrupt_after_ms = 0);

#endif
