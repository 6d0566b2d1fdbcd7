// The output map: the library's points re-mapped onto another rectangle and turned with the output, and the choice of output, as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pixels.h"
#include "outputs/output_map.h"

using pixels::Misses;
using pixels::Pixel;
using pixels::row_and_column;

namespace {

Pixel mapped(const OutputMap &m, Pixel p)
{
	Pixel out;
	m.map(p.x, p.y, out.x, out.y);
	return out;
}

// The panel's four corners and its middle as the library puts them on its rectangle.
enum Spot { top_left,
	    top_right,
	    bottom_left,
	    bottom_right,
	    middle };
const char *spot_names[] = {"top left", "top right", "bottom left", "bottom right", "middle"};

Pixel library_pixel(const Rect &r, Spot s)
{
	switch (s) {
	case top_left:
		return {r.x, r.y};
	case top_right:
		return {r.x + r.width - 1, r.y};
	case bottom_left:
		return {r.x, r.y + r.height - 1};
	case bottom_right:
		return {r.x + r.width - 1, r.y + r.height - 1};
	default:
		return {r.x + r.width / 2, r.y + r.height / 2};
	}
}

// Where the panel's spot shows on an output turned so: the panel's top left
// corner is at the output's top right when it is turned left (the panel
// itself turned a quarter clockwise), at its bottom left when turned right.
Pixel expected_pixel(const Rect &to, OutputRotation rotation, Spot s)
{
	Spot seen = s;
	const Spot left[] = {top_right, bottom_right, top_left, bottom_left, middle};
	const Spot right[] = {bottom_left, top_left, bottom_right, top_right, middle};
	const Spot inverted[] = {bottom_right, bottom_left, top_right, top_left, middle};
	if (rotation == OutputRotation::left)
		seen = left[s];
	else if (rotation == OutputRotation::right)
		seen = right[s];
	else if (rotation == OutputRotation::inverted)
		seen = inverted[s];
	return library_pixel(to, seen);
}

} // namespace

TEST(OutputMap, CornersLandExactlyAndTheMiddleStaysAstrideForEveryTurnAndSize)
{
	struct Row {
		const char *what;
		Rect from, to;
	} rows[] = {
		{"the same rectangle", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
		{"a smaller output elsewhere", {1920, 0, 1920, 1080}, {3840, 56, 1280, 1024}},
		{"a larger output above", {1920, 0, 1920, 1080}, {0, -1440, 2560, 1440}},
		{"more than twice as large", {0, 0, 800, 600}, {800, 0, 3840, 2160}},
		{"a 4K library onto a small output", {0, 0, 3840, 2160}, {3840, 0, 1024, 768}},
		{"a portrait library rectangle", {1920, 0, 1080, 1920}, {0, 0, 1920, 1080}},
	};
	const OutputRotation rotations[] = {OutputRotation::normal, OutputRotation::left, OutputRotation::inverted,
					    OutputRotation::right};
	for (const Row &r : rows)
		for (OutputRotation rotation : rotations) {
			bool turned = rotation == OutputRotation::left || rotation == OutputRotation::right;
			// RandR swaps a turned output's sides on the desktop.
			Rect to = turned ? Rect{r.to.x, r.to.y, r.to.height, r.to.width} : r.to;
			OutputMap m(r.from, to, rotation);
			for (Spot s : {top_left, top_right, bottom_left, bottom_right})
				EXPECT_EQ(mapped(m, library_pixel(r.from, s)), expected_pixel(to, rotation, s))
					<< r.what << ", turned " << rotation_name(rotation) << ", " << spot_names[s];
			// The panel's middle lies between the library's two middle
			// pixels each way: they land either side of the output's middle.
			Pixel before = mapped(m, {r.from.x + r.from.width / 2 - 1, r.from.y + r.from.height / 2 - 1});
			Pixel after = mapped(m, library_pixel(r.from, middle));
			Pixel centre = library_pixel(to, middle);
			EXPECT_LT(std::min(before.x, after.x), centre.x) << r.what << ", turned " << rotation_name(rotation);
			EXPECT_GE(std::max(before.x, after.x), centre.x) << r.what << ", turned " << rotation_name(rotation);
			EXPECT_LT(std::min(before.y, after.y), centre.y) << r.what << ", turned " << rotation_name(rotation);
			EXPECT_GE(std::max(before.y, after.y), centre.y) << r.what << ", turned " << rotation_name(rotation);
		}
}

TEST(OutputMap, PointsBetweenScaleByTheCentreOfTheLibrarysPixel)
{
	const Rect library = {1920, 0, 1920, 1080};
	struct Row {
		Rect to;
		OutputRotation rotation;
		Pixel in, out;
	} rows[] = {
		// A quarter of the way in: 480 of 1920 is 320 of 1280, 270 of 1080 is 256 of 1024.
		{{0, 0, 1280, 1024}, OutputRotation::normal, {1920 + 480, 270}, {320, 256}},
		// Pixel 1 is the panel from 1 to 2: its centre, 1.5, is 1 of 1280 and 1.42 of 1024.
		{{0, 0, 1280, 1024}, OutputRotation::normal, {1920 + 1, 1}, {1, 1}},
		// Turned left, the panel's y runs right to left across the output's
		// width: pixel 270 of 1080 is 1079 - 270 from the other side.
		{{0, 0, 1080, 1920}, OutputRotation::left, {1920 + 480, 270}, {1079 - 270, 480}},
		{{0, 0, 1080, 1920}, OutputRotation::right, {1920 + 480, 270}, {270, 1919 - 480}},
		{{0, 0, 1920, 1080}, OutputRotation::inverted, {1920 + 480, 270}, {1919 - 480, 1079 - 270}},
		// One pixel in from the far corner, halved: pixel 1918's centre is 959.25.
		{{100, 200, 960, 540}, OutputRotation::normal, {1920 + 1918, 1078}, {100 + 959, 200 + 539}},
		// Beyond the library's rectangle: onto the output's edge, never past it.
		{{0, 0, 1280, 1024}, OutputRotation::normal, {5000, -40}, {1279, 0}},
		{{0, 0, 1024, 1280}, OutputRotation::left, {100, 2000}, {0, 0}},
	};
	for (const Row &r : rows)
		EXPECT_EQ(mapped(OutputMap(library, r.to, r.rotation), r.in), r.out)
			<< r.in << " turned " << rotation_name(r.rotation);
}

namespace {

bool quarter(OutputRotation r) { return r == OutputRotation::left || r == OutputRotation::right; }

// Pixel p of a w x h picture, turned as RandR turns it: left shows it at
// (h - 1 - p.y, p.x) of the h x w picture.
Pixel turned_pixel(OutputRotation r, Pixel p, int w, int h)
{
	switch (r) {
	case OutputRotation::left:
		return {h - 1 - p.y, p.x};
	case OutputRotation::inverted:
		return {w - 1 - p.x, h - 1 - p.y};
	case OutputRotation::right:
		return {p.y, w - 1 - p.x};
	default:
		return p;
	}
}


} // namespace

// One output pixel for each of the library's: turned, the pixel p of a
// side of n pixels is the pixel n - 1 - p, its far edge now its lower edge.
TEST(OutputMap, EveryPixelOfARowAndAColumnLandsOnItsTurnedPixel)
{
	const Rect library = {1920, 0, 1920, 1080};
	for (OutputRotation r : {OutputRotation::normal, OutputRotation::left, OutputRotation::inverted, OutputRotation::right}) {
		Rect to = quarter(r) ? Rect{3840, 100, 1080, 1920} : Rect{3840, 100, 1920, 1080};
		OutputMap m(library, to, r);
		Misses misses;
		for (Pixel p : row_and_column(library)) {
			Pixel want = turned_pixel(r, p, library.width, library.height);
			misses.check(p, mapped(m, {library.x + p.x, library.y + p.y}), {to.x + want.x, to.y + want.y});
		}
		EXPECT_EQ(misses.count, 0) << "turned " << rotation_name(r) << ":" << misses.first;
	}
}

// Onto another size, a turned pixel lands where the unturned map puts its
// turned pixel: the turn is the same mirror whatever the scale.
TEST(OutputMap, OnAnotherSizeATurnedPixelLandsWhereItsTurnedPixelLandsUnturned)
{
	struct Row {
		const char *what;
		Rect from, to;
	} rows[] = {
		{"a smaller output", {1920, 0, 1920, 1080}, {3840, 56, 1280, 1024}},
		{"more than twice as large", {0, 0, 800, 600}, {800, 0, 3840, 2160}},
		{"a 4K library onto a small output", {0, 0, 3840, 2160}, {3840, 0, 1024, 768}},
	};
	for (const Row &row : rows)
		for (OutputRotation r : {OutputRotation::left, OutputRotation::inverted, OutputRotation::right}) {
			Rect to = quarter(r) ? Rect{row.to.x, row.to.y, row.to.height, row.to.width} : row.to;
			OutputMap turned(row.from, to, r);
			// The library's rectangle turned the same way, mapped unturned.
			Rect from_turned = quarter(r) ? Rect{0, 0, row.from.height, row.from.width} : Rect{0, 0, row.from.width, row.from.height};
			OutputMap plain(from_turned, to, OutputRotation::normal);
			Misses misses;
			for (Pixel p : row_and_column(row.from))
				misses.check(p, mapped(turned, {row.from.x + p.x, row.from.y + p.y}),
					     mapped(plain, turned_pixel(r, p, row.from.width, row.from.height)));
			EXPECT_EQ(misses.count, 0) << row.what << ", turned " << rotation_name(r) << ":" << misses.first;
		}
}

TEST(OutputMap, WithoutARectangleThePointStaysPut)
{
	for (const OutputMap &m : {OutputMap(), OutputMap({0, 0, 0, 0}, {0, 0, 800, 600}, OutputRotation::left),
				   OutputMap({0, 0, 800, 600}, {0, 0, 0, 0}, OutputRotation::normal)}) {
		EXPECT_FALSE(m.active());
		EXPECT_EQ(mapped(m, {123, 456}), (Pixel{123, 456}));
	}
}

namespace {

// A three-monitor layout as RandR lists it, with a turned output and two
// that take no pen.
std::vector<XOutput> layout()
{
	return {
		{"DP-1", true, 0, 0, 1920, 1080, 0, 527, 296},
		{"HDMI-1", true, 1920, 0, 1920, 1080, 0, 344, 194},
		{"DP-2", true, 3840, 0, 1080, 1920, 90, 600, 340},
		{"DP-3", false, 0, 0, 0, 0, 0, 0, 0},
		{"VGA-1", true, 0, 0, 0, 0, 0, 300, 200},
	};
}

} // namespace

TEST(OutputChoice, TheRequestedOutputWhileItTakesThePenOtherwiseTheLibrarys)
{
	const Rect library = {1920, 0, 1920, 1080};
	struct Row {
		std::string requested;
		std::string name;
		bool requested_taken;
		Rect rect;
		OutputRotation rotation;
		int mm_width, mm_height;
	} rows[] = {
		{"", "HDMI-1", false, {1920, 0, 1920, 1080}, OutputRotation::normal, 344, 194},
		{"DP-1", "DP-1", true, {0, 0, 1920, 1080}, OutputRotation::normal, 527, 296},
		// Turned a quarter: the panel's millimetres swap onto the desktop's axes.
		{"DP-2", "DP-2", true, {3840, 0, 1080, 1920}, OutputRotation::left, 340, 600},
		{"DP-3", "HDMI-1", false, {1920, 0, 1920, 1080}, OutputRotation::normal, 344, 194},
		{"VGA-1", "HDMI-1", false, {1920, 0, 1920, 1080}, OutputRotation::normal, 344, 194},
		{"NONE-9", "HDMI-1", false, {1920, 0, 1920, 1080}, OutputRotation::normal, 344, 194},
	};
	for (const Row &r : rows) {
		OutputChoice c = choose_output(library, layout(), r.requested);
		EXPECT_EQ(c.name, r.name) << r.requested;
		EXPECT_EQ(c.requested, r.requested_taken) << r.requested;
		EXPECT_EQ(c.rect, r.rect) << r.requested;
		EXPECT_EQ(c.rotation, r.rotation) << r.requested;
		EXPECT_EQ(c.mm_width, r.mm_width) << r.requested;
		EXPECT_EQ(c.mm_height, r.mm_height) << r.requested;
		EXPECT_EQ(c.map.from(), library) << r.requested;
		EXPECT_EQ(c.map.to(), r.rect) << r.requested;
	}
}

TEST(OutputChoice, TheLibrarysOutputTurnedTurnsThePenToo)
{
	OutputChoice c = choose_output({3840, 0, 1080, 1920}, layout(), "");
	EXPECT_EQ(c.name, "DP-2");
	EXPECT_EQ(c.rotation, OutputRotation::left);
	EXPECT_EQ(describe(c), "DP-2 1080x1920+3840+0, turned left, the library's choice (--output NAME chooses another)");
	// Where RandR shows nothing at the library's rectangle, it stays as it is.
	OutputChoice none = choose_output({100, 100, 640, 480}, layout(), "");
	EXPECT_EQ(none.name, "");
	EXPECT_EQ(none.rect, (Rect{100, 100, 640, 480}));
	EXPECT_EQ(none.rotation, OutputRotation::normal);
}

TEST(OutputChoice, WhyAnOutputTakesNoPen)
{
	struct Row {
		const char *name, *problem;
	} rows[] = {
		{"HDMI-1", ""},
		{"DP-2", ""},
		{"DP-3", "the output DP-3 is not connected"},
		{"VGA-1", "the output VGA-1 is connected but shows no picture (no mode set)"},
		{"HDMI-2", "there is no output HDMI-2 (RandR lists DP-1, HDMI-1, DP-2, DP-3, VGA-1)"},
	};
	for (const Row &r : rows)
		EXPECT_EQ(output_problem(layout(), r.name), r.problem) << r.name;
	EXPECT_EQ(output_problem({}, "DP-1"), "there is no output DP-1 (RandR lists none)");
}
