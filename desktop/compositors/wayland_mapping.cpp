// The compositor output under the pen: --output, the library's rectangle, or the nearest to it; points made output-local.
#include "compositors/wayland_mapping.h"

#include <algorithm>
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

std::string output_text(const CompositorOutput &o)
{
	std::string text = o.name + " " + rect_text(o.rect);
	if (o.scale != 1) {
		char scale[32];
		snprintf(scale, sizeof scale, " (scale %g)", o.scale);
		text += scale;
	}
	return text;
}

} // namespace

CompositorChoice choose_compositor_output(const Rect &library, const std::vector<CompositorOutput> &outputs,
					  const std::string &requested)
{
	CompositorChoice c;
	for (const CompositorOutput &o : outputs)
		if (!requested.empty() && o.name == requested)
			return {OutputMatch::requested, o};
	for (const CompositorOutput &o : outputs)
		if (o.rect == library)
			return {OutputMatch::equal, o};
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
		return text + ", the library's monitor";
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
