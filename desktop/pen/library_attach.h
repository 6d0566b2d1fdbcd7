// The library's attach, with what its shell's commands say on standard error kept to the library's lines.
#ifndef PENDISPLAY_DESKTOP_PEN_LIBRARY_ATTACH_H
#define PENDISPLAY_DESKTOP_PEN_LIBRARY_ATTACH_H

// GetDeviceStatus, with the standard error of its xrandr pipelines sent
// where the library's own lines go (nowhere, or standard error with
// --verbose); the tool says in its own words what went wrong.
int attach_library();

#endif
