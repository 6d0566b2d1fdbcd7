// The tool's own standard output, kept apart from the library's progress lines.
#ifndef PENDISPLAY_TOOL_CLI_OUTPUT_H
#define PENDISPLAY_TOOL_CLI_OUTPUT_H

#include <cstdio>
#include <string>

// The tool's own standard output; the library's progress lines go to
// standard error with --verbose, or nowhere.
FILE *tool_out();
void route_library_output(bool verbose);
// The tool was started without standard output: every flush fails.
void note_stdout_closed();
// Writes what is buffered; false (and says why on stderr, once) when
// standard output cannot take it.
bool flush_tool_out();
// Closes the tool's output at exit; exit_failed when a write was lost.
int finish_tool_out(int rc);
void begin_library_capture();
std::string end_library_capture();

// Runs f with the library's standard output captured into text.
template <typename F> std::string library_output_of(F &&f)
{
	begin_library_capture();
	f();
	return end_library_capture();
}

#endif
