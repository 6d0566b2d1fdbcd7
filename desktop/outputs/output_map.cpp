// The bridge's output: --output or the library's choice, and the library's points re-mapped and turned onto it.
#include "outputs/output_map.h"

#include <algorithm>

namespace {

// One axis: a library pixel p of from_size onto to_size, reversed when the
// turn runs this axis backwards. Reversed, the pixel's far edge becomes its
// lower edge: pixel p is pixel from_size - 1 - p. Its centre is scaled,
// which a turn leaves a centre.
int scale_axis(int p, int from_size, int to_size, bool reversed, OutputMap::Edges edges)
{
	p = std::clamp(p, 0, from_size - 1);
	if (reversed)
		p = from_size - 1 - p;
	bool kept = edges == OutputMap::Edges::kept;
	if (kept && p == 0)
		return 0;
	if (kept && p == from_size - 1)
		return to_size - 1;
	long centre_twice = 2L * p + 1;
	return std::clamp(int(centre_twice * to_size / (2L * from_size)), 0, to_size - 1);
}

bool lit(const XOutput &o) { return o.connected && !o.rect.empty(); }

const XOutput *find(const std::vector<XOutput> &outputs, const std::string &name)
{
	for (const XOutput &o : outputs)
		if (o.name == name)
			return &o;
	return nullptr;
}

OutputChoice choice_of(const XOutput &o, const Rect &library, bool requested)
{
	OutputChoice c;
	c.name = o.name;
	c.requested = requested;
	c.rect = o.rect;
	c.rotation = rotation_of_degrees(o.rotation);
	bool turned = c.rotation == OutputRotation::left || c.rotation == OutputRotation::right;
	// RandR gives the panel's millimetres; a quarter turn swaps them on the desktop.
	c.mm_width = turned ? o.mm_height : o.mm_width;
	c.mm_height = turned ? o.mm_width : o.mm_height;
	c.map = OutputMap(library, c.rect, c.rotation);
	return c;
}

} // namespace

OutputRotation rotation_of_degrees(int degrees)
{
	switch (degrees) {
	case 90:
		return OutputRotation::left;
	case 180:
		return OutputRotation::inverted;
	case 270:
		return OutputRotation::right;
	default:
		return OutputRotation::normal;
	}
}

const char *rotation_name(OutputRotation r)
{
	switch (r) {
	case OutputRotation::left:
		return "left";
	case OutputRotation::inverted:
		return "inverted";
	case OutputRotation::right:
		return "right";
	default:
		return "normal";
	}
}

void OutputMap::map(int x, int y, int &out_x, int &out_y) const
{
	if (!active()) {
		out_x = x;
		out_y = y;
		return;
	}
	int u = x - from_.x, v = y - from_.y;
	int w = from_.width, h = from_.height;
	// The panel's position as fractions fx, fy: left shows it at (1 - fy, fx),
	// right at (fy, 1 - fx), inverted at (1 - fx, 1 - fy).
	int dx, dy;
	switch (rotation_) {
	case OutputRotation::left:
		dx = scale_axis(v, h, to_.width, true, edges_);
		dy = scale_axis(u, w, to_.height, false, edges_);
		break;
	case OutputRotation::right:
		dx = scale_axis(v, h, to_.width, false, edges_);
		dy = scale_axis(u, w, to_.height, true, edges_);
		break;
	case OutputRotation::inverted:
		dx = scale_axis(u, w, to_.width, true, edges_);
		dy = scale_axis(v, h, to_.height, true, edges_);
		break;
	default:
		dx = scale_axis(u, w, to_.width, false, edges_);
		dy = scale_axis(v, h, to_.height, false, edges_);
		break;
	}
	out_x = to_.x + dx;
	out_y = to_.y + dy;
}

std::string output_problem(const std::vector<XOutput> &outputs, const std::string &name)
{
	const XOutput *o = find(outputs, name);
	if (!o) {
		std::string known;
		for (const XOutput &each : outputs)
			known += (known.empty() ? "" : ", ") + each.name;
		return "there is no output " + name + " (RandR lists " + (known.empty() ? "none" : known) + ")";
	}
	if (!o->connected)
		return "the output " + name + " is not connected";
	if (!lit(*o))
		return "the output " + name + " is connected but shows no picture (no mode set)";
	return "";
}

OutputChoice choose_output(const Rect &library, const std::vector<XOutput> &outputs, const std::string &requested)
{
	if (!requested.empty() && output_problem(outputs, requested).empty())
		return choice_of(*find(outputs, requested), library, true);
	for (const XOutput &o : outputs)
		if (lit(o) && o.rect == library)
			return choice_of(o, library, false);
	// RandR names nothing there (no X server, or a layout it no longer
	// shows): the library's rectangle as it is.
	OutputChoice c;
	c.rect = library;
	c.map = OutputMap(library, library, OutputRotation::normal);
	return c;
}

std::string describe(const OutputChoice &c)
{
	std::string text = (c.name.empty() ? std::string("the library's monitor") : c.name) + " " +
			   std::to_string(c.rect.width) + "x" + std::to_string(c.rect.height) + "+" +
			   std::to_string(c.rect.x) + "+" + std::to_string(c.rect.y);
	if (c.rotation != OutputRotation::normal)
		text += std::string(", turned ") + rotation_name(c.rotation);
	text += c.requested ? ", chosen by --output" : ", the library's choice (--output NAME chooses another)";
	return text;
}
