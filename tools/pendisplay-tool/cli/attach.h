// Attaching as a host does, and saying why when there is no pen display.
#ifndef PENDISPLAY_TOOL_CLI_ATTACH_H
#define PENDISPLAY_TOOL_CLI_ATTACH_H

#include <string>

// Whether vendor:product is one of the pen displays the library attaches.
bool accepted_pen(unsigned vendor, unsigned product);
// Those ids as lsusb shows them: "2f52:6621 or 05af:0061".
std::string accepted_ids_text();
// Attaches; on failure prints a hint (stderr, or JSON) and returns false.
bool attach_or_explain(bool json);
// With wait, waits until a pen is attached; otherwise attach_or_explain.
// Returns false when there is none (or the wait was interrupted).
bool attach_or_wait(bool wait);
// The library's descriptor of the attached node (-1 when none).
int attached_fd();
// The attached node's path, from the library's descriptor.
std::string attached_node();

#endif
