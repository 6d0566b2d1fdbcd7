// Which of a Wayland compositor's outputs takes the pen, and what the log says where they disagree with the library.
#include <gtest/gtest.h>

#include <algorithm>

#include "compositors/wayland_mapping.h"

namespace {

// Leaves the exact size at its defaults, for outputs whose logical size is whole; exact() below
// fills it in for fractional scales.
CompositorOutput output(const char *name, Rect rect, double scale = 1)
{
	CompositorOutput o;
	o.name = name;
	o.rect = rect;
	o.scale = scale;
	return o;
}

} // namespace

// The rows follow the order of preference: an output asked for by name, then one at the library's
// rectangle, then the largest overlap, then a single output of the same size. An earlier rule
// hides the later ones, so a new row must fail the rules before its own.
TEST(CompositorOutputChoice, EqualNamedNearestOrNone)
{
	// Covers x from 1920 up to 3840. An output 1920 wide at x 0 only touches it and shares no
	// pixel. In the row of the moved layout DP-1 ends at 2200 and shares 280 columns, while DP-2
	// begins there and shares 1640, so DP-2 is chosen.
	const Rect library = {1920, 0, 1920, 1080};
	struct Row {
		const char *what;
		std::vector<CompositorOutput> outputs;
		std::string requested;
		OutputMatch match;
		// Empty where nothing matches: the choice then holds an output without a name. Two outputs
		// of the right size are such a case, since nothing tells them apart.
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
	// 960x540 at scale 2 has the mode 1920x1080, but the rectangles differ, so the words must give
	// both of them and the reason for the choice.
	std::vector<CompositorOutput> outputs = {output("eDP-1", {1920, 0, 960, 540}, 2)};
	EXPECT_EQ(describe(choose_compositor_output(library, outputs, ""), library, "sway"),
		  "sway output eDP-1 960x540+1920+0 (scale 2); the library's monitor 1920x1080+1920+0 is no output of "
		  "sway's, and this one overlaps it most");
	// At the library's own rectangle the sentence gets short, and a scale of 1 is left out.
	outputs = {output("HEADLESS-2", library)};
	EXPECT_EQ(describe(choose_compositor_output(library, outputs, ""), library, "sway"),
		  "sway output HEADLESS-2 1920x1080+1920+0, the library's monitor");
	EXPECT_EQ(describe(choose_compositor_output(library, {}, ""), library, "sway"),
		  "no output of sway's is at the library's monitor 1920x1080+1920+0");
	// Judges only the requested name against the list. The empty string means there is no problem,
	// so a caller can test for that before it logs.
	EXPECT_EQ(compositor_output_problem(outputs, "DP-3", "sway"), "sway has no output DP-3 (it lists HEADLESS-2)");
	EXPECT_EQ(compositor_output_problem(outputs, "HEADLESS-2", "sway"), "");
}

namespace {

// For fractional scales: the rectangle has whole pixels, while the exact size keeps the fraction,
// as with 853 and 853.33 for 1280 / 1.5. Spans are worked out from the exact size, or the error
// would grow towards the right edge.
CompositorOutput exact(const char *name, Rect rect, double width, double height, double scale)
{
	CompositorOutput o = output(name, rect, scale);
	o.exact_width = width;
	o.exact_height = height;
	return o;
}

} // namespace

// Xwayland's output of the output's name, or at its place, is the
// library's monitor, at Xwayland's scale or with its width rounded down
// to a multiple of 8.
TEST(CompositorOutputChoice, XwaylandsOutputOfTheSameName)
{
	struct Row {
		const char *what;
		Rect library;
		CompositorOutput output;
		// The factor from the output's logical pixels to the library's. It stays 1 where only the
		// width was rounded down: 853 becomes 848, which is 106 * 8, and 819 becomes 816, which is
		// 102 * 8.
		double xwayland_scale;
	} rows[] = {
		{"KWin's Xwayland scale 2", {3840, 0, 1024, 768}, output("Virtual-2", {1920, 0, 512, 384}, 2), 2},
		{"KWin's Xwayland scale 1.5 on an output at 1.5",
		 {2880, 0, 1024, 768},
		 exact("Virtual-2", {1920, 0, 683, 512}, 682.6667, 512, 1.5),
		 1.5},
		{"sway at 1.5: 853 rounded to 848", {1920, 0, 848, 683}, exact("HEADLESS-2", {1920, 0, 853, 683}, 853.33, 682.67, 1.5), 1},
		{"KWin at 1.25: 819 rounded to 816",
		 {1920, 0, 816, 614},
		 exact("Virtual-2", {1920, 0, 819, 614}, 819.2, 614.4, 1.25),
		 1},
	};
	for (const Row &r : rows) {
		std::vector<CompositorOutput> outputs = {output("Virtual-1", {0, 0, 1920, 1080}), r.output};
		// The fourth argument is the name of Xwayland's own output. In the first row the library's
		// monitor starts at 3840, beyond both outputs, so an overlap could not find it.
		CompositorChoice c = choose_compositor_output(r.library, outputs, "", r.output.name);
		EXPECT_EQ(c.match, OutputMatch::xwayland) << r.what;
		EXPECT_EQ(c.output.name, r.output.name) << r.what;
		EXPECT_DOUBLE_EQ(c.xwayland_scale, r.xwayland_scale) << r.what;
		// Without the name (mutter's Xwayland calls its outputs
		// XWAYLAND0 and on): at its place.
		c = choose_compositor_output(r.library, outputs, "XWAYLAND1");
		// XWAYLAND1 is passed as the requested output and matches none in the list, so the place
		// decides: 3840 / 2 and 2880 / 1.5 are both 1920, where Virtual-2 begins.
		EXPECT_EQ(c.match, OutputMatch::xwayland) << r.what;
		EXPECT_EQ(c.output.name, r.output.name) << r.what;
		EXPECT_DOUBLE_EQ(c.xwayland_scale, r.xwayland_scale) << r.what;
	}
}

// The words must tell scaling from rounding. In the second row 1024 / 1.5 is 682.667, and the
// multiple of 8 below it is 680. In the third the rectangles are equal, so the output's scale of
// 1.5 calls for no explanation.
TEST(CompositorOutputChoice, TheLogComparesTheLibrarysMonitorWithTheOutput)
{
	struct Row {
		Rect library;
		CompositorOutput output;
		const char *said;
	} rows[] = {
		{{3840, 0, 1024, 768},
		 output("Virtual-2", {1920, 0, 512, 384}, 2),
		 "KWin output Virtual-2 512x384+1920+0 (scale 2), the library's monitor in Xwayland's layout; the library's "
		 "monitor 1024x768+3840+0 is Xwayland's at its scale 2: each of its pixels lands on its own place of "
		 "the output, from the output's top left corner, in steps of 1/1024 pixel"},
		{{1920, 0, 680, 512},
		 exact("Virtual-2", {1920, 0, 683, 512}, 1024 / 1.5, 512, 1.5),
		 "KWin output Virtual-2 682.667x512+1920+0 (scale 1.5), the library's monitor in Xwayland's layout; the library's "
		 "monitor 680x512+1920+0 is Xwayland's, its width rounded down to a multiple of 8: each of its pixels "
		 "lands on its own place of the output, from the output's top left corner, in steps of 1/1024 pixel"},
		{{1920, 0, 1280, 720},
		 exact("Virtual-2", {1920, 0, 1280, 720}, 1280, 720, 1.5),
		 "KWin output Virtual-2 1280x720+1920+0 (scale 1.5), the library's monitor"},
	};
	for (const Row &r : rows) {
		CompositorChoice c = choose_compositor_output(r.library, {r.output}, "", r.output.name);
		EXPECT_EQ(describe(c, r.library, "KWin"), r.said);
	}
}

// Every pixel of the library's monitor lands on its centre as an X client
// sees it, within 1/1024 pixel: pixel p of Xwayland's at scale s is the
// output's p / s up to (p + 1) / s. The tablet's value v of its pixel g is
// 2g + 1 of 2 * width, as the bridge writes it.
TEST(CompositorOutputSpan, EachLibraryPixelOnItsCentre)
{
	struct Row {
		const char *what;
		Rect library;
		CompositorOutput output;
		// Passed on to output_span(): true for the KWin rows, where the outermost half pixel must
		// be kept clear, and false for sway and mutter.
		bool rounds;
	} rows[] = {
		{"KWin's Xwayland scale 2", {3840, 0, 1024, 768}, output("Virtual-2", {1920, 0, 512, 384}, 2), true},
		{"sway at 1.5", {1920, 0, 848, 683}, exact("HEADLESS-2", {1920, 0, 853, 683}, 1280 / 1.5, 1024 / 1.5, 1.5), false},
		{"KWin at 1.5", {1920, 0, 680, 512}, exact("Virtual-2", {1920, 0, 683, 512}, 1024 / 1.5, 512, 1.5), true},
		{"KWin at 1.25", {1920, 0, 816, 614}, exact("Virtual-2", {1920, 0, 819, 614}, 819.2, 614.4, 1.25), true},
		{"mutter at 1.2488", {1920, 0, 816, 615}, exact("Virtual-2", {1920, 0, 820, 615}, 820, 615, 1.24878), false},
	};
	for (const Row &r : rows) {
		CompositorChoice c = choose_compositor_output(r.library, {r.output}, "", r.output.name);
		OutputSpan span = output_span(r.library, c, r.rounds);
		// Fatal, since the tolerances below hold only for the fine grid.
		ASSERT_EQ(span.steps, fine_steps) << r.what;
		double s = c.xwayland_scale;
		// KWin finds the output by its whole pixels (819 of 819.2).
		double last_x = std::min(r.output.width(), double(r.output.rect.width)) - 0.5;
		double last_y = std::min(r.output.height(), double(r.output.rect.height)) - 0.5;
		// One diagonal pass is enough: each row's monitor is at least as wide as it is high, so p
		// meets every column, and the line meets every pixel row before it stays on the last one.
		for (int p = 0; p < r.library.width; p += 1) {
			int gx, gy;
			span.map.map(r.library.x + p, r.library.y + std::min(p, r.library.height - 1), gx, gy);
			// The reach bounds the values the tablet may send, so the last usable index is one
			// less than its width. This clamp is what holds the pen back at the right and bottom
			// edges.
			gx = std::min(gx, span.reach.width - 1);
			gy = std::min(gy, span.reach.height - 1);
			// The centre of cell gx, as a share of the output's exact width. With 4 cells over 512
			// pixels, cell 1 would be at 3 / 8 of 512, which is 192.
			double x = (2.0 * gx + 1) / (2.0 * span.width) * r.output.width();
			double y = (2.0 * gy + 1) / (2.0 * span.height) * r.output.height();
			// Where an X client sees the middle of pixel p, in the output's logical pixels: at
			// scale 2, pixel 3 is at 3.5 / 2 = 1.75.
			double cx = (p + 0.5) / s, cy = (std::min(p, r.library.height - 1) + 0.5) / s;
			// Under KWin the last half pixel belongs to the next output.
			if (r.rounds && cx >= last_x) {
				// At scale 2 on 512 pixels last_x is 511.5. Pixel 1022 has its centre at 511.25
				// and is checked as usual; pixel 1023 has it at 511.75 and must be held just short
				// of 511.5, by more than 1/512 and less than 1/128 pixel.
				EXPECT_LT(x, last_x - 1.0 / 512) << r.what << " pixel " << p;
				EXPECT_GT(x, last_x - 1.0 / 128) << r.what << " pixel " << p;
			} else {
				EXPECT_NEAR(x, cx, 1.0 / 1024) << r.what << " pixel " << p;
			}
			// Rows whose centre falls in the bottom half pixel are left out, as their centre
			// cannot be reached: at scale 2 that is row 767, at 383.75 against a limit of 383.5.
			if (!(r.rounds && cy >= last_y)) {
				EXPECT_NEAR(y, cy, 1.0 / 1024) << r.what << " pixel " << p;
			}
		}
	}
}

// Where the library's pixels are the output's, or only stretched over it
// (the nearest output), the tablet spans the output's own pixels.
TEST(CompositorOutputSpan, TheOutputsOwnPixelsWhereTheyAreTheLibrarys)
{
	const Rect library = {1920, 0, 1024, 768};
	CompositorChoice same = choose_compositor_output(library, {output("HEADLESS-2", library)}, "", "HEADLESS-2");
	// No name from Xwayland is given, so the output is found by overlap, and the 1024x768 monitor
	// is stretched over 512x384.
	CompositorChoice near = choose_compositor_output(library, {output("eDP-1", {1920, 0, 512, 384}, 2)}, "");
	for (const CompositorChoice &c : {same, near}) {
		OutputSpan span = output_span(library, c, false);
		// One step for each pixel, so the span's size is the output's logical size and the reach
		// covers all of it.
		EXPECT_EQ(span.steps, 1) << c.output.name;
		EXPECT_EQ(span.width, c.output.rect.width) << c.output.name;
		EXPECT_EQ(span.height, c.output.rect.height) << c.output.name;
		EXPECT_EQ(span.reach, (Rect{0, 0, c.output.rect.width, c.output.rect.height})) << c.output.name;
	}
}
