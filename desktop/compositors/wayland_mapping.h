// Under a Wayland compositor: the compositor output the tablet maps onto, and the library's points onto that output alone.
#ifndef PENDISPLAY_DESKTOP_COMPOSITORS_WAYLAND_MAPPING_H
#define PENDISPLAY_DESKTOP_COMPOSITORS_WAYLAND_MAPPING_H

#include <string>
#include <vector>

#include "outputs/output_map.h"
#include "compositors/compositor.h"

// How the output was found: named by --output, at the library's very
// rectangle, Xwayland's output at it as Xwayland lays the output out
// (scaled, or its width rounded: of its name, or at its place), or (where
// Xwayland's layout and the compositor's disagree) the one overlapping it
// most, or the one alone of its size.
enum class OutputMatch { none,
			 requested,
			 equal,
			 xwayland,
			 overlap,
			 same_size };

struct CompositorChoice {
	OutputMatch match = OutputMatch::none;
	CompositorOutput output;
	// Xwayland's pixels a logical pixel of the output (KWin's Xwayland
	// scale, 1 elsewhere), where its output is the library's (equal,
	// xwayland); 0 where the library's pixels are only stretched over it.
	double xwayland_scale = 0;
};
// library_name: Xwayland's output at the library's rectangle, if any.
CompositorChoice choose_compositor_output(const Rect &library, const std::vector<CompositorOutput> &outputs,
					  const std::string &requested, const std::string &library_name = "");
// The choice for the bridge's log: "HEADLESS-2 1024x768+1280+0, the library's monitor" or, where they
// disagree, what the library said, which output is used and how the two compare.
std::string describe(const CompositorChoice &c, const Rect &library, const char *compositor);
// The library's rectangle onto the output's own pixels, 0,0 at its top
// left corner: the compositor maps the whole tablet onto the output.
OutputMap output_local_map(const Rect &library, const CompositorOutput &output);

// Steps of a logical pixel the tablet takes where the library's pixels are
// not the output's: a point lands on its pixel's centre within 1/1024 px
// (half a step, and the rounding of the output's width in steps).
constexpr int fine_steps = 1024;

// What the tablet spans on the compositor's output, and where the
// library's points go on it: the output's own pixels where they are the
// library's or stretched, else fine_steps of a logical pixel, each library
// pixel at its centre (Xwayland's pixel p is logical p / scale up to
// (p + 1) / scale from the output's corner). rounds: the compositor gives
// a point to the output under its rounded position (KWin), so the points
// stay before the output's last half pixel, by a step of Wayland's fixed
// point (1/256 px).
struct OutputSpan {
	int width = 0, height = 0; // the tablet's pixels across the output
	int steps = 1;             // of them, a logical pixel
	Rect reach;                // the pixels a point may land on
	OutputMap map;             // the library's rectangle onto them
};
OutputSpan output_span(const Rect &library, const CompositorChoice &c, bool rounds);
// Why --output NAME is no output of the compositor's; empty when it is.
std::string compositor_output_problem(const std::vector<CompositorOutput> &outputs, const std::string &name,
				      const char *compositor);

#endif
