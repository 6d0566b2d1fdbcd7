// The compositor output under the pen: --output, the library's rectangle, or the nearest to it; points made output-local.
#include "compositors/wayland_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

long overlap(const Rect &a, const Rect &b)
{
	long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
	long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
	return w > 0 && h > 0 ? w * h : 0;
}

std::string rect_text(const Rect &r)
{
	char text[64];
	snprintf(text, sizeof text, "%dx%d+%d+%d", r.width, r.height, r.x, r.y);
	return text;
}

// A logical size the compositor rounded: as exact as it is.
std::string size_text(double width, double height)
{
	char text[64];
	snprintf(text, sizeof text, "%.10gx%.10g", std::round(width * 1000) / 1000, std::round(height * 1000) / 1000);
	return text;
}

std::string output_text(const CompositorOutput &o)
{
	char position[32];
	snprintf(position, sizeof position, "+%d+%d", o.rect.x, o.rect.y);
	std::string text = o.name + " " + size_text(o.width(), o.height()) + position;
	if (o.scale != 1) {
		char scale[32];
		snprintf(scale, sizeof scale, " (scale %g)", o.scale);
		text += scale;
	}
	return text;
}

bool whole(double size, int pixels)
{
	return std::fabs(size - pixels) < 1e-6;
}

// The library's pixels are the output's own: same size, whole, unscaled.
bool same_pixels(const Rect &library, const CompositorChoice &c)
{
	const CompositorOutput &o = c.output;
	return c.xwayland_scale == 1 && library.width == o.rect.width && library.height == o.rect.height &&
	       whole(o.width(), o.rect.width) && whole(o.height(), o.rect.height);
}

// Xwayland's pixels a logical one, from the heights (Xwayland rounds only
// a mode's width), to the 120th as the scales go.
double xwayland_scale_of(const Rect &library, const CompositorOutput &o)
{
	if (library.empty() || o.height() <= 0)
		return 0;
	double scale = std::round(120 * library.height / o.height()) / 120;
	return scale > 0 ? scale : 0;
}

// Xwayland's output at the output's place, scaled: its width at most 8
// of its pixels short (a mode's width is a multiple of 8).
bool xwayland_place(const Rect &library, const CompositorOutput &o, double scale)
{
	double width = o.width() * scale;
	return library.x == std::lround(o.rect.x * scale) && library.y == std::lround(o.rect.y * scale) &&
	       library.width <= width + 1 && library.width > width - 8;
}

// Where a compositor that rounds positions to find an output leaves it.
double rounded_edge(double size, int pixels)
{
	return std::min(size, double(pixels)) - 0.5;
}

// How the library's monitor compares with the output, for the log: where
// it is the output, rectangle and scale (after the output's) say it all.
std::string comparison(const CompositorChoice &c, const Rect &library)
{
	if (same_pixels(library, c))
		return "";
	std::string text = "; the library's monitor " + rect_text(library);
	if (c.xwayland_scale != 1) {
		char scale[64];
		snprintf(scale, sizeof scale, " is Xwayland's at its scale %g", c.xwayland_scale);
		text += scale;
	} else if (library.width < c.output.rect.width && library.width % 8 == 0)
		text += " is Xwayland's, its width rounded down to a multiple of 8";
	else
		text += " is Xwayland's";
	return text + ": each of its pixels lands on its own place of the output, from the output's top left "
		      "corner, in steps of 1/" +
	       std::to_string(fine_steps) + " pixel";
}

} // namespace

CompositorChoice choose_compositor_output(const Rect &library, const std::vector<CompositorOutput> &outputs,
					  const std::string &requested, const std::string &library_name)
{
	CompositorChoice c;
	for (const CompositorOutput &o : outputs)
		if (!requested.empty() && o.name == requested)
			return {OutputMatch::requested, o};
	for (const CompositorOutput &o : outputs)
		if (o.rect == library)
			return {OutputMatch::equal, o, xwayland_scale_of(library, o)};
	// Xwayland lays the compositor's outputs out scaled (KWin's Xwayland
	// scale) or their widths rounded, under their names where the
	// compositor tells them (mutter's are XWAYLAND0 and on).
	for (const CompositorOutput &o : outputs)
		if (!library_name.empty() && o.name == library_name)
			if (double scale = xwayland_scale_of(library, o); scale > 0)
				return {OutputMatch::xwayland, o, scale};
	for (const CompositorOutput &o : outputs)
		if (double scale = xwayland_scale_of(library, o); scale > 0 && xwayland_place(library, o, scale))
			return {OutputMatch::xwayland, o, scale};
	long most = 0;
	for (const CompositorOutput &o : outputs)
		if (long area = overlap(o.rect, library); area > most) {
			most = area;
			c = {OutputMatch::overlap, o};
		}
	if (c.match != OutputMatch::none)
		return c;
	// Nowhere near it: an output of the library's size is the pen's only
	// when no other shares that size.
	int alike = 0;
	for (const CompositorOutput &o : outputs)
		if (o.rect.width == library.width && o.rect.height == library.height && alike++ == 0)
			c = {OutputMatch::same_size, o};
	return alike == 1 ? c : CompositorChoice{};
}

std::string describe(const CompositorChoice &c, const Rect &library, const char *compositor)
{
	std::string text = std::string(compositor) + " output " + output_text(c.output);
	switch (c.match) {
	case OutputMatch::requested:
		return text + ", chosen by --output";
	case OutputMatch::equal:
		return text + ", the library's monitor" + comparison(c, library);
	case OutputMatch::xwayland:
		return text + ", the library's monitor in Xwayland's layout" + comparison(c, library);
	case OutputMatch::overlap:
		return text + "; the library's monitor " + rect_text(library) + " is no output of " + compositor +
		       "'s, and this one overlaps it most";
	case OutputMatch::same_size:
		return text + "; the library's monitor " + rect_text(library) + " is no output of " + compositor +
		       "'s, and this one alone has its size";
	default:
		return std::string("no output of ") + compositor + "'s is at the library's monitor " + rect_text(library);
	}
}

OutputMap output_local_map(const Rect &library, const CompositorOutput &output)
{
	return OutputMap(library, {0, 0, output.rect.width, output.rect.height}, OutputRotation::normal);
}

OutputSpan output_span(const Rect &library, const CompositorChoice &c, bool rounds)
{
	const CompositorOutput &o = c.output;
	OutputSpan span;
	if (c.xwayland_scale <= 0 || same_pixels(library, c)) {
		span.width = o.rect.width;
		span.height = o.rect.height;
		span.reach = {0, 0, span.width, span.height};
		span.map = output_local_map(library, o);
		return span;
	}
	span.steps = fine_steps;
	span.width = int(std::lround(o.width() * fine_steps));
	span.height = int(std::lround(o.height() * fine_steps));
	span.reach = {0, 0, span.width, span.height};
	// KWin rounds the position to find its output, the output's whole
	// pixels (819 of 819.2 at 1.25): a point in their last half pixel would
	// go to the next one. A step of Wayland's fixed point before it, the
	// client too sees the point before it.
	if (rounds)
		span.reach = {0, 0, int(std::floor((rounded_edge(o.width(), o.rect.width) - 1.0 / 256) * fine_steps)),
			      int(std::floor((rounded_edge(o.height(), o.rect.height) - 1.0 / 256) * fine_steps))};
	double per_pixel = fine_steps / c.xwayland_scale;
	Rect onto = {0, 0, int(std::lround(library.width * per_pixel)), int(std::lround(library.height * per_pixel))};
	span.map = OutputMap(library, onto, OutputRotation::normal, OutputMap::Edges::centred);
	return span;
}

std::string compositor_output_problem(const std::vector<CompositorOutput> &outputs, const std::string &name,
				      const char *compositor)
{
	std::string known;
	for (const CompositorOutput &o : outputs) {
		if (o.name == name)
			return "";
		known += (known.empty() ? "" : ", ") + o.name;
	}
	return std::string(compositor) + " has no output " + name + " (it lists " + (known.empty() ? "none" : known) +
	       ")";
}
