// draw's picture: the monitor's rectangle and the watched strokes, in the format the file's name asks for.
#ifndef PENDISPLAY_TOOL_WATCHING_PICTURE_H
#define PENDISPLAY_TOOL_WATCHING_PICTURE_H

#include <string>
#include <vector>

#include "watching/pen_watch.h"

// The picture format a path's suffix asks for, or empty when unknown.
std::string picture_format(const std::string &path);
std::string known_picture_formats();
bool render_picture(const std::string &path, const std::string &format, const std::vector<TimedPoint> &points,
		    const MONITOR_BOUNDS &monitor, std::string &error);

#endif
