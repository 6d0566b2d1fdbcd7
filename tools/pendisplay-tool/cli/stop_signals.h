// SIGINT, SIGTERM and SIGHUP as a descriptor to poll: the one signal handler of the tool.
#ifndef PENDISPLAY_TOOL_CLI_STOP_SIGNALS_H
#define PENDISPLAY_TOOL_CLI_STOP_SIGNALS_H

#include <signal.h>

// Installs the handler (the first time) and returns the read end of its
// pipe, which stays readable once one of the signals came.
int stop_signal_fd();
// Whether one of the signals came.
bool stop_requested();
// The three, as a signal set.
sigset_t stop_signal_set();

#endif
