// The bridge's frames at the limits of the pen's monitor and of its axes: the edge pixels, and axes of unequal resolution.
#include <gtest/gtest.h>

#include "bridge/frames.h"

namespace {

// Three monitors side by side, the pen's in the middle, with one below it:
// every edge of the pen's monitor has a neighbour.
const Monitor middle = {1920, 0, 1920, 1080, 527, 296};

int written_x(PenFrames &frames, const PEN_POINT &p)
{
	PenFrame f = frames.point(p);
	for (int i = 0; i < f.count; i++)
		if (f.events[i].type == EV_ABS && f.events[i].code == ABS_X)
			return f.events[i].value;
	return -1;
}

int written_y(PenFrames &frames, const PEN_POINT &p)
{
	PenFrame f = frames.point(p);
	for (int i = 0; i < f.count; i++)
		if (f.events[i].type == EV_ABS && f.events[i].code == ABS_Y)
			return f.events[i].value;
	return -1;
}

} // namespace

// A point the library mapped one pixel beyond the pen's monitor lands on
// its edge, never on the neighbour's first column or row.
TEST(BridgeLimits, EdgesStayOnThePensMonitor)
{
	BridgeSettings settings;
	PenFrames frames(tablet_axes(5760, 2160, middle, 2047), middle, settings);
	struct Row {
		PEN_POINT point;
		int x, y;
	} rows[] = {
		{{3839, 1079, 0}, 3839, 1079}, // the last pixel itself
		{{3840, 540, 0}, 3839, 540},   // the right neighbour's first column
		{{1919, 540, 0}, 1920, 540},   // the left neighbour's last column
		{{2880, 1080, 0}, 2880, 1079}, // the first row of the monitor below
		{{2880, -1, 0}, 2880, 0},      // above the desktop
		{{1920, 0, 0}, 1920, 0},       // the first pixel
	};
	for (const Row &r : rows) {
		int x, y, pressure;
		frames.clamp(r.point, x, y, pressure);
		EXPECT_EQ(x, r.x) << "point " << r.point.x << "," << r.point.y;
		EXPECT_EQ(y, r.y) << "point " << r.point.x << "," << r.point.y;
		EXPECT_EQ(written_x(frames, r.point), axis_position(r.x)) << "point " << r.point.x << "," << r.point.y;
		EXPECT_EQ(written_y(frames, r.point), axis_position(r.y)) << "point " << r.point.x << "," << r.point.y;
	}
}

// Each axis has the resolution of its own direction: a monitor whose
// pixels are not square gives ABS_X and ABS_Y different units a millimetre.
TEST(BridgeLimits, EachAxisHasItsOwnResolution)
{
	struct Row {
		Monitor monitor;
		int x_res, y_res;
	} rows[] = {
		{{0, 0, 1920, 1080, 480, 540}, 8, 4},                // 4 pixels a mm across, 2 down
		{{0, 0, 1920, 1080, 960, 135}, 4, 16},               // 2 across, 8 down
		{{0, 0, 1920, 1080, 480, 0}, 8, nominal_resolution}, // no height known
	};
	for (const Row &r : rows) {
		TabletAxes a = tablet_axes(1920, 1080, r.monitor, 2047);
		EXPECT_EQ(a.x_resolution, r.x_res) << r.monitor.mm_width << " x " << r.monitor.mm_height << " mm";
		EXPECT_EQ(a.y_resolution, r.y_res) << r.monitor.mm_width << " x " << r.monitor.mm_height << " mm";
	}
}
