// Where the library's progress lines go: away from a program's own output, or captured for a moment.
#ifndef PENDISPLAY_DESKTOP_PEN_LIBRARY_OUTPUT_H
#define PENDISPLAY_DESKTOP_PEN_LIBRARY_OUTPUT_H

#include <string>

// The library prints on descriptor 1. Sends that to standard error
// (verbose) or nowhere, and returns a close-on-exec copy of what descriptor
// 1 was, for the program's own output; -1 when it cannot.
int route_library_output(bool verbose);
void begin_library_capture();
// What the library printed since the capture began; it is still shown
// where the library's output goes.
std::string end_library_capture();

// Runs f with the library's standard output captured into text.
template <typename F> std::string library_output_of(F &&f)
{
	begin_library_capture();
	f();
	return end_library_capture();
}

#endif
