// A place on the desktop: one rectangle of desktop pixels, whoever tells it (RandR, a compositor, the library).
#ifndef PENDISPLAY_DESKTOP_OUTPUTS_RECT_H
#define PENDISPLAY_DESKTOP_OUTPUTS_RECT_H

// Its top left corner and its size; empty where nothing is shown.
struct Rect {
	int x = 0, y = 0, width = 0, height = 0;
	bool empty() const { return width <= 0 || height <= 0; }
	bool operator==(const Rect &) const = default;
};

#endif
