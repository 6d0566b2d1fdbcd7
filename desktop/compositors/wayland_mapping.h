// Under a Wayland compositor: the compositor output the tablet maps onto, and the library's points onto that output alone.
#ifndef PENDISPLAY_DESKTOP_COMPOSITORS_WAYLAND_MAPPING_H
#define PENDISPLAY_DESKTOP_COMPOSITORS_WAYLAND_MAPPING_H

#include <string>
#include <vector>

#include "outputs/output_map.h"
#include "compositors/compositor.h"

// How the output was found: named by --output, at the library's very
// rectangle, or (where Xwayland's layout and the compositor's disagree)
// the one overlapping it most, or the one alone of its size.
enum class OutputMatch { none,
			 requested,
			 equal,
			 overlap,
			 same_size };

struct CompositorChoice {
	OutputMatch match = OutputMatch::none;
	CompositorOutput output;
};
CompositorChoice choose_compositor_output(const Rect &library, const std::vector<CompositorOutput> &outputs,
					  const std::string &requested);
// The choice for the bridge's log: "HEADLESS-2 1024x768+1280+0, the library's rectangle" or, where they
// disagree, what the library said and which output is used.
std::string describe(const CompositorChoice &c, const Rect &library, const char *compositor);
// The library's rectangle onto the output's own pixels, 0,0 at its top
// left corner: the compositor maps the whole tablet onto the output.
OutputMap output_local_map(const Rect &library, const CompositorOutput &output);
// Why --output NAME is no output of the compositor's; empty when it is.
std::string compositor_output_problem(const std::vector<CompositorOutput> &outputs, const std::string &name,
				      const char *compositor);

#endif
