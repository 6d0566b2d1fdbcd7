// The tool's own standard output, kept apart from the library's progress lines.
#ifndef PENDISPLAY_TOOL_CLI_OUTPUT_H
#define PENDISPLAY_TOOL_CLI_OUTPUT_H

#include <cstdio>
#include <string>

#include "pen/library_output.h"

// The tool's own standard output; the library's progress lines go to
// standard error with --verbose, or nowhere.
FILE *tool_out();
void route_tool_output(bool verbose);
// The tool was started without standard output: every flush fails.
void note_stdout_closed();
// Writes what is buffered; false (and says why on stderr, once) when
// standard output cannot take it.
bool flush_tool_out();
// Closes the tool's output at exit; exit_failed when a write was lost.
int finish_tool_out(int rc);

#endif
