// The bridge under a Wayland compositor: which output takes the pen, and the library's points as that output's half pixels.
#include <gtest/gtest.h>

#include "bridge/frames.h"
#include "compositors/wayland_mapping.h"

namespace {

// Tests both steps that put the pen on a compositor's output. The first tests have
// choose_compositor_output pick an output from a list and check how it matched and the words made
// from that. The last one carries the library's points through output_local_map and PenFrames and
// reads the axis values back from the events. The outputs in all of them come from this helper.
CompositorOutput output(const char *name, Rect rect, double scale = 1)
{
	CompositorOutput o;
	o.name = name;
	o.rect = rect;
	o.scale = scale;
	return o;
}

} // namespace

// Each row fixes one outcome of the choice. In the scaled row the 960x540 output lies wholly
// inside the library's 1920x1080 rectangle, so it overlaps without being equal. In the moved row
// the library spans columns 1920 to 3839: DP-1 covers 280 of them and DP-2 1640, so DP-2 is taken.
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
		// Where nothing matches, the name must be empty, so the first output listed can't pass for
		// a choice.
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
	// At scale 1 the text leaves the scale out, and equal rectangles are named once.
	outputs = {output("HEADLESS-2", library)};
	EXPECT_EQ(describe(choose_compositor_output(library, outputs, ""), library, "sway"),
		  "sway output HEADLESS-2 1920x1080+1920+0, the library's monitor");
	EXPECT_EQ(describe(choose_compositor_output(library, {}, ""), library, "sway"),
		  "no output of sway's is at the library's monitor 1920x1080+1920+0");
	EXPECT_EQ(compositor_output_problem(outputs, "DP-3", "sway"), "sway has no output DP-3 (it lists HEADLESS-2)");
	EXPECT_EQ(compositor_output_problem(outputs, "HEADLESS-2", "sway"), "");
}

// The library's corners and centre written as the tablet's axes, which
// span the compositor's output alone: half pixels of its logical size, 0,0
// at its own top left corner, each point at its pixel's centre.
TEST(WaylandFrames, LibraryPointsLandOnTheOutputsOwnHalfPixels)
{
	struct Row {
		const char *what;
		Rect library, output;
		// Each row fills all six: a point left out would be zero-filled and still checked.
		struct {
			int x, y;   // the library's point
			int ax, ay; // ABS_X, ABS_Y written
		} points[6];
	} rows[] = {
		{"the same rectangle, right of another output",
		 {1920, 0, 1920, 1080},
		 {1920, 0, 1920, 1080},
		 {{1920, 0, 1, 1},
		  {3839, 0, 3839, 1},
		  {1920, 1079, 1, 2159},
		  {3839, 1079, 3839, 2159},
		  {2880, 540, 1921, 1081},
		  // A point beyond the pen's monitor stays on the output's edge.
		  {100, 2000, 1, 2159}}},
		{"a scaled output: Xwayland's 1024x768 is 512x384 logical pixels",
		 {1280, 0, 1024, 768},
		 {1280, 0, 512, 384},
		 {{1280, 0, 1, 1},
		  {2303, 0, 1023, 1},
		  {1280, 767, 1, 767},
		  {2303, 767, 1023, 767},
		  {1792, 384, 513, 385},
		  {5000, -10, 1023, 1}}},
		{"an output below the first",
		 {0, 1080, 1280, 1024},
		 {0, 1080, 1280, 1024},
		 {{0, 1080, 1, 1},
		  {1279, 1080, 2559, 1},
		  {0, 2103, 1, 2047},
		  {1279, 2103, 2559, 2047},
		  {640, 1592, 1281, 1025},
		  {0, 0, 1, 1}}},
	};
	for (const Row &r : rows) {
		// The scale stays 1 even in the scaled row, so the halving comes from the two rectangles
		// alone: 1792 is 512 of 1024 columns in, which lands on pixel 256 of 512 and is written as
		// 2 * 256 + 1 = 513.
		CompositorOutput o = output("OUT", r.output);
		Monitor local = {0, 0, o.rect.width, o.rect.height};
		TabletAxes axes = tablet_axes(o.rect.width, o.rect.height, local, 2047);
		// Two steps a pixel, counted from 0: 1920 pixels give 0..3839, and the last pixel's centre
		// is 3839 itself.
		EXPECT_EQ(axes.x_max, 2 * o.rect.width - 1) << r.what;
		EXPECT_EQ(axes.y_max, 2 * o.rect.height - 1) << r.what;
		PenFrames frames(axes, local, BridgeSettings{});
		frames.set_output_map(output_local_map(r.library, o));
		for (const auto &p : r.points) {
			PEN_POINT point = {};
			point.x = p.x, point.y = p.y, point.pressure = 100;
			PenFrame f = frames.point(point);
			// No expected value is negative, so an axis missing from the frame fails the
			// comparison. One PenFrames serves the whole row, so both axes must be written even
			// when one repeats the point before.
			int ax = -1, ay = -1;
			for (int i = 0; i < f.count; i++) {
				if (f.events[i].type == EV_ABS && f.events[i].code == ABS_X)
					ax = f.events[i].value;
				if (f.events[i].type == EV_ABS && f.events[i].code == ABS_Y)
					ay = f.events[i].value;
			}
			EXPECT_EQ(ax, p.ax) << r.what << ": " << p.x << "," << p.y;
			EXPECT_EQ(ay, p.ay) << r.what << ": " << p.x << "," << p.y;
			EXPECT_LE(ax, axes.x_max);
			EXPECT_LE(ay, axes.y_max);
		}
	}
}
