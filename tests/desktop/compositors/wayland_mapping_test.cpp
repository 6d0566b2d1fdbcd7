// Which of a Wayland compositor's outputs takes the pen, and what the log says where they disagree with the library.
#include <gtest/gtest.h>

#include "compositors/wayland_mapping.h"

namespace {

CompositorOutput output(const char *name, Rect rect, double scale = 1)
{
	CompositorOutput o;
	o.name = name;
	o.rect = rect;
	o.scale = scale;
	return o;
}

} // namespace

TEST(CompositorOutputChoice, EqualNamedNearestOrNone)
{
	const Rect library = {1920, 0, 1920, 1080};
	struct Row {
		const char *what;
		std::vector<CompositorOutput> outputs;
		std::string requested;
		OutputMatch match;
		const char *chosen;
	} rows[] = {
		{"the output at the library's rectangle, whatever its name",
		 {output("DP-1", {0, 0, 1920, 1080}), output("HDMI-A-1", {1920, 0, 1920, 1080})},
		 "",
		 OutputMatch::equal,
		 "HDMI-A-1"},
		{"--output wins over the library's rectangle",
		 {output("DP-1", {0, 0, 1920, 1080}), output("HDMI-A-1", {1920, 0, 1920, 1080})},
		 "DP-1",
		 OutputMatch::requested,
		 "DP-1"},
		{"--output naming no output: the library's rectangle",
		 {output("DP-1", {0, 0, 1920, 1080}), output("HDMI-A-1", {1920, 0, 1920, 1080})},
		 "XWAYLAND1",
		 OutputMatch::equal,
		 "HDMI-A-1"},
		{"a scaled output: the physical rectangle overlaps its logical one",
		 {output("DP-1", {0, 0, 1920, 1080}), output("eDP-1", {1920, 0, 960, 540}, 2)},
		 "",
		 OutputMatch::overlap,
		 "eDP-1"},
		{"a layout that moved: the one overlapping most",
		 {output("DP-1", {0, 0, 2200, 1080}), output("DP-2", {2200, 0, 1920, 1080})},
		 "",
		 OutputMatch::overlap,
		 "DP-2"},
		{"nowhere near, one output of the size",
		 {output("DP-1", {0, 0, 1280, 1024}), output("DP-2", {0, 1024, 1920, 1080})},
		 "",
		 OutputMatch::same_size,
		 "DP-2"},
		{"nowhere near, two outputs of the size",
		 {output("DP-1", {0, 1080, 1920, 1080}), output("DP-2", {0, 2160, 1920, 1080})},
		 "",
		 OutputMatch::none,
		 ""},
		{"no outputs", {}, "", OutputMatch::none, ""},
	};
	for (const Row &r : rows) {
		CompositorChoice c = choose_compositor_output(library, r.outputs, r.requested);
		EXPECT_EQ(c.match, r.match) << r.what;
		EXPECT_EQ(c.output.name, r.chosen) << r.what;
	}
}

TEST(CompositorOutputChoice, TheLogSaysWhereTheyDisagree)
{
	const Rect library = {1920, 0, 1920, 1080};
	std::vector<CompositorOutput> outputs = {output("eDP-1", {1920, 0, 960, 540}, 2)};
	EXPECT_EQ(describe(choose_compositor_output(library, outputs, ""), library, "sway"),
		  "sway output eDP-1 960x540+1920+0 (scale 2); the library's monitor 1920x1080+1920+0 is no output of "
		  "sway's, and this one overlaps it most");
	outputs = {output("HEADLESS-2", library)};
	EXPECT_EQ(describe(choose_compositor_output(library, outputs, ""), library, "sway"),
		  "sway output HEADLESS-2 1920x1080+1920+0, the library's monitor");
	EXPECT_EQ(describe(choose_compositor_output(library, {}, ""), library, "sway"),
		  "no output of sway's is at the library's monitor 1920x1080+1920+0");
	EXPECT_EQ(compositor_output_problem(outputs, "DP-3", "sway"), "sway has no output DP-3 (it lists HEADLESS-2)");
	EXPECT_EQ(compositor_output_problem(outputs, "HEADLESS-2", "sway"), "");
}
