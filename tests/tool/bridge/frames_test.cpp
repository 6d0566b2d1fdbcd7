// The bridge's frames: the tablet's axes, the pen's frames and clamping, through the output's map too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/frames.h"
#include "compositors/wayland_mapping.h"
#include "outputs/output_map.h"

namespace {

struct Event {
	uint16_t type, code;
	int32_t value;
	bool operator==(const Event &) const = default;
};

std::vector<Event> events(const PenFrame &f)
{
	std::vector<Event> out;
	for (int i = 0; i < f.count; i++)
		out.push_back({f.events[i].type, f.events[i].code, f.events[i].value});
	return out;
}

// The demo's layout: a primary 1920x1080 at +0+0 and the pen display at +1920+0.
const Monitor pen_monitor = {1920, 0, 1920, 1080, 527, 296};

struct Stroke : testing::Test {
	BridgeSettings settings;
	PenFrames frames{tablet_axes(3840, 1080, pen_monitor, 2047), pen_monitor, settings};
	std::vector<Event> at(int x, int y, int pressure) { return events(frames.point({x, y, pressure})); }
};

} // namespace

TEST(TabletAxes, HalfPixelUnitsOverTheWholeDesktop)
{
	TabletAxes a = tablet_axes(3840, 1080, pen_monitor, 2047);
	EXPECT_EQ(a.x_max, 7679);
	EXPECT_EQ(a.y_max, 2159);
	EXPECT_EQ(a.pressure_max, 2047);
	// 1920 pixels over 527 mm is 7.29 units a millimetre, 1080 over 296 is 7.30.
	EXPECT_EQ(a.x_resolution, 7);
	EXPECT_EQ(a.y_resolution, 7);
}

TEST(TabletAxes, ResolutionIsNeverZero)
{
	struct Row {
		Monitor monitor;
		int x_res, y_res;
	} rows[] = {
		{{1920, 0, 1920, 1080, 0, 0}, nominal_resolution, nominal_resolution}, // the server knows no size
		{{0, 0, 0, 0, 0, 0}, nominal_resolution, nominal_resolution},          // no monitor at all
		{{0, 0, 100, 100, 5000, 5000}, 1, 1},                                  // a wall: under one unit
		{{0, 0, 3840, 2160, 344, 193}, 22, 22},                                // a 15.6" 4K panel
		{{0, 0, 1920, 1080, 480, 135}, 8, 16},                                 // pixels twice as tall as wide
		{{0, 0, 1080, 1920, 135, 480}, 16, 8},                                 // and turned: Y's own millimetres
	};
	for (const Row &r : rows) {
		TabletAxes a = tablet_axes(3840, 2160, r.monitor, 2047);
		EXPECT_EQ(a.x_resolution, r.x_res) << r.monitor.rect.width << "px over " << r.monitor.mm_width << " mm";
		EXPECT_EQ(a.y_resolution, r.y_res) << r.monitor.rect.height << "px over " << r.monitor.mm_height << " mm";
	}
}

// X scales an absolute axis onto the screen and truncates. The libinput
// driver first scales the device's range to 2^24 - 1; the evdev driver
// hands the value over as it is. From the position written for a pixel,
// both must land on that very pixel, at every column of a wide desktop.
TEST(TabletAxes, EveryPixelLandsOnItselfThroughBothXDrivers)
{
	for (int width : {1, 1080, 3840, 7680, 32767}) {
		TabletAxes a = tablet_axes(width, 1080, pen_monitor, 2047);
		double range = double(a.x_max) + 1;
		int wrong_libinput = 0, wrong_evdev = 0;
		for (int px = 0; px < width; px++) {
			double v = axis_position(px);
			ASSERT_LE(v, a.x_max);
			double libinput = v * 0xffffff / range;
			if (int(libinput * width / double(0x1000000)) != px)
				wrong_libinput++;
			if (int(v * width / range) != px)
				wrong_evdev++;
		}
		EXPECT_EQ(wrong_libinput, 0) << "desktop " << width << " wide";
		EXPECT_EQ(wrong_evdev, 0) << "desktop " << width << " wide";
	}
}

TEST_F(Stroke, ProximityTouchAndLiftInOrder)
{
	EXPECT_EQ(at(2880, 540, 0), (std::vector<Event>{{EV_KEY, BTN_TOOL_PEN, 1},
							{EV_ABS, ABS_X, 5761},
							{EV_ABS, ABS_Y, 1081},
							{EV_ABS, ABS_PRESSURE, 0},
							{EV_SYN, SYN_REPORT, 0}}));
	EXPECT_TRUE(frames.in_proximity());
	EXPECT_FALSE(frames.touching());
	EXPECT_EQ(at(2881, 541, 300), (std::vector<Event>{{EV_ABS, ABS_X, 5763},
							  {EV_ABS, ABS_Y, 1083},
							  {EV_ABS, ABS_PRESSURE, 388},
							  {EV_KEY, BTN_TOUCH, 1},
							  {EV_SYN, SYN_REPORT, 0}}));
	EXPECT_EQ(at(2882, 541, 310), (std::vector<Event>{{EV_ABS, ABS_X, 5765},
							  {EV_ABS, ABS_Y, 1083},
							  {EV_ABS, ABS_PRESSURE, 397},
							  {EV_SYN, SYN_REPORT, 0}}));
	EXPECT_EQ(at(2882, 541, 0), (std::vector<Event>{{EV_ABS, ABS_X, 5765},
							{EV_ABS, ABS_Y, 1083},
							{EV_ABS, ABS_PRESSURE, 0},
							{EV_KEY, BTN_TOUCH, 0},
							{EV_SYN, SYN_REPORT, 0}}));
	EXPECT_EQ(events(frames.proximity_out()),
		  (std::vector<Event>{{EV_KEY, BTN_TOOL_PEN, 0}, {EV_SYN, SYN_REPORT, 0}}));
	EXPECT_FALSE(frames.in_proximity());
	EXPECT_TRUE(frames.proximity_out().empty());
	// The next point brings the pen back first.
	EXPECT_EQ(at(2000, 10, 0).front(), (Event{EV_KEY, BTN_TOOL_PEN, 1}));
}

TEST_F(Stroke, ProximityOutWhileTouchingLiftsFirst)
{
	at(2000, 100, 900);
	EXPECT_EQ(events(frames.proximity_out()),
		  (std::vector<Event>{{EV_ABS, ABS_PRESSURE, 0},
				      {EV_KEY, BTN_TOUCH, 0},
				      {EV_KEY, BTN_TOOL_PEN, 0},
				      {EV_SYN, SYN_REPORT, 0}}));
	EXPECT_FALSE(frames.touching());
	// A touch after coming back is a new touch.
	std::vector<Event> back = at(2000, 100, 900);
	EXPECT_EQ(back.front(), (Event{EV_KEY, BTN_TOOL_PEN, 1}));
	EXPECT_EQ(back[back.size() - 2], (Event{EV_KEY, BTN_TOUCH, 1}));
}

TEST_F(Stroke, PointsStayOnThePensMonitor)
{
	struct Row {
		PEN_POINT in;
		int x, y, pressure;
	} rows[] = {
		{{1920, 0, 0}, 1920, 0, 0},              // top-left corner
		{{3839, 1079, 2047}, 3839, 1079, 2047},  // bottom-right pixel
		{{3840, 1080, 2048}, 3839, 1079, 2047},  // full scale: one past the edge
		{{7720, 5000, 65535}, 3839, 1079, 2047}, // raw 65535: far beyond
		{{100, 500, 10}, 1920, 500, 112},        // on the primary monitor: never there
		{{-5, -5, -1}, 1920, 0, 0},
	};
	for (const Row &r : rows) {
		int x, y, pressure;
		frames.clamp(r.in, x, y, pressure);
		EXPECT_EQ(x, r.x) << r.in.x << "," << r.in.y;
		EXPECT_EQ(y, r.y) << r.in.x << "," << r.in.y;
		EXPECT_EQ(pressure, r.pressure) << r.in.pressure;
	}
	std::vector<Event> far = at(7720, 5000, 65535);
	EXPECT_EQ(far[1], (Event{EV_ABS, ABS_X, axis_position(3839)}));
	EXPECT_EQ(far[2], (Event{EV_ABS, ABS_Y, axis_position(1079)}));
	EXPECT_EQ(far[3], (Event{EV_ABS, ABS_PRESSURE, 2047}));
}

TEST(PenFrames, WithoutAMonitorPointsStayOnTheDesktop)
{
	BridgeSettings s;
	Monitor none;
	PenFrames frames(tablet_axes(1920, 1080, none, 2047), none, s);
	int x, y, pressure;
	frames.clamp({5000, -3, 7}, x, y, pressure);
	EXPECT_EQ(x, 1919);
	EXPECT_EQ(y, 0);
	EXPECT_EQ(pressure, 110);
}

TEST(PenFrames, TipThresholdAndHoverOnly)
{
	struct Row {
		int threshold;
		bool touch;
		int pressure;
		bool touching;
		int written; // ABS_PRESSURE: 0 while not touching, above libinput's tip while touching
	} rows[] = {
		{0, true, 0, false, 0},
		{0, true, 1, true, 104},
		{10, true, 10, false, 0},
		{10, true, 11, true, 104},
		{500, true, 300, false, 0},
		{500, true, 499, false, 0},
		{500, true, 501, true, 104},
		{0, false, 1, false, 0},
		{0, false, 1000, false, 0},
		{0, false, 2047, false, 0},
		// The threshold is on the raw pressure, before it is clamped onto
		// the axis: a raw pressure past the axis still touches.
		{2047, true, 65535, true, 2047},
		{2047, true, 2047, false, 0},
	};
	for (const Row &r : rows) {
		BridgeSettings s;
		s.tip_threshold = r.threshold;
		s.touch = r.touch;
		PenFrames frames(tablet_axes(3840, 1080, pen_monitor, 2047), pen_monitor, s);
		PenFrame f = frames.point({2000, 100, r.pressure});
		bool has_touch = false;
		int written = -1;
		for (const Event &e : events(f)) {
			has_touch |= e.type == EV_KEY && e.code == BTN_TOUCH;
			if (e.type == EV_ABS && e.code == ABS_PRESSURE)
				written = e.value;
		}
		EXPECT_EQ(written, r.written) << "threshold " << r.threshold << " pressure " << r.pressure;
		EXPECT_EQ(frames.touching(), r.touching) << "threshold " << r.threshold << " pressure " << r.pressure;
		EXPECT_EQ(has_touch, r.touching) << "threshold " << r.threshold << " pressure " << r.pressure;
	}
}

TEST(PenFrames, NewAxesStartOutOfProximity)
{
	BridgeSettings s;
	PenFrames frames(tablet_axes(3840, 1080, pen_monitor, 2047), pen_monitor, s);
	frames.point({2000, 100, 500});
	frames.set_axes(tablet_axes(5760, 1080, pen_monitor, 2047));
	EXPECT_FALSE(frames.in_proximity());
	EXPECT_TRUE(frames.proximity_out().empty());
	PenFrame f = frames.point({2000, 100, 500});
	EXPECT_EQ(events(f).front(), (Event{EV_KEY, BTN_TOOL_PEN, 1}));
	EXPECT_EQ(events(f)[4], (Event{EV_KEY, BTN_TOUCH, 1}));
}

TEST(OutputChoice, FramesWriteTheRemappedPixel)
{
	BridgeSettings settings;
	Monitor target = {0, 0, 1080, 1920, 340, 600};
	PenFrames frames(tablet_axes(4920, 1920, target, 2047), target, settings);
	frames.set_output_map(OutputMap({1920, 0, 1920, 1080}, {0, 0, 1080, 1920}, OutputRotation::left));
	PenFrame f = frames.point({1920, 0, 100}); // the panel's top left corner
	int x = -1, y = -1;
	for (int i = 0; i < f.count; i++) {
		if (f.events[i].type == EV_ABS && f.events[i].code == ABS_X)
			x = f.events[i].value;
		if (f.events[i].type == EV_ABS && f.events[i].code == ABS_Y)
			y = f.events[i].value;
	}
	EXPECT_EQ(x, axis_position(1079));
	EXPECT_EQ(y, axis_position(0));
}

// The profile's turn in the frames: inverted, the library's pixel u of the
// pen's monitor is written at its pixel 1919 - u, every pixel of a row and
// a column through the middle (2880,540 at 2879,539).
TEST(OutputChoice, FramesWriteTheProfilesTurnedPixel)
{
	BridgeSettings settings;
	PenFrames frames(tablet_axes(3840, 1080, pen_monitor, 2047), pen_monitor, settings);
	frames.set_output_map(OutputMap(pen_monitor.rect, pen_monitor.rect, OutputRotation::normal));
	frames.set_profile({{}, profile::Rotation::inverted}, PressureFeel{});
	int misses = 0;
	std::string first;
	auto check = [&](int u, int v) {
		int x = -1, y = -1, pressure = 0;
		frames.clamp({1920 + u, v, 100}, x, y, pressure);
		if (x == 1920 + 1919 - u && y == 1079 - v)
			return;
		if (misses++ < 4)
			first += " " + std::to_string(1920 + u) + "," + std::to_string(v) + " at " + std::to_string(x) + "," +
				 std::to_string(y) + ";";
	};
	for (int u = 0; u < 1920; u++)
		check(u, 540);
	for (int v = 0; v < 1080; v++)
		check(960, v);
	EXPECT_EQ(misses, 0) << first;
	std::vector<Event> written = events(frames.point({2880, 540, 100}));
	EXPECT_EQ(written[1], (Event{EV_ABS, ABS_X, axis_position(2879)}));
	EXPECT_EQ(written[2], (Event{EV_ABS, ABS_Y, axis_position(539)}));
}

// The library's corners and centre written as the tablet's axes, which
// span the compositor's output alone: half pixels of its logical size, 0,0
// at its own top left corner, each point at its pixel's centre.
TEST(WaylandFrames, LibraryPointsLandOnTheOutputsOwnHalfPixels)
{
	struct Row {
		const char *what;
		Rect library, output;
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
		CompositorOutput o;
		o.name = "OUT";
		o.rect = r.output;
		Monitor local = {0, 0, o.rect.width, o.rect.height};
		TabletAxes axes = tablet_axes(o.rect.width, o.rect.height, local, 2047);
		EXPECT_EQ(axes.x_max, 2 * o.rect.width - 1) << r.what;
		EXPECT_EQ(axes.y_max, 2 * o.rect.height - 1) << r.what;
		PenFrames frames(axes, local, BridgeSettings{});
		frames.set_output_map(output_local_map(r.library, o));
		for (const auto &p : r.points) {
			PEN_POINT point = {};
			point.x = p.x, point.y = p.y, point.pressure = 100;
			PenFrame f = frames.point(point);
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

PanelOwners holding(bool curve, bool calibration, bool rotation)
{
	PanelOwners owners;
	owners.curve = curve;
	owners.calibration = calibration;
	owners.rotation = rotation;
	return owners;
}

// The stages the desktop's panel holds are set aside, and come back once
// it no longer holds them; a profile loaded meanwhile keeps them aside.
// Calibration "1 0 0.1 0 1 0" moves the pen a tenth of its output right,
// the turn "inverted" turns it; the curve 0 1 0 1 bends a light touch up.
TEST(PenFrames, WhatTheDesktopsPanelHoldsIsSetAside)
{
	BridgeSettings settings;
	PenFrames frames(tablet_axes(3840, 1080, pen_monitor, 2047), pen_monitor, settings);
	frames.set_output_map(OutputMap(pen_monitor.rect, pen_monitor.rect, OutputRotation::normal));
	profile::Profile p;
	p.curve = {0, 1, 0, 1};
	const ProfileMap shifted = {{1, 0, 0.1, 0, 1, 0}, profile::Rotation::normal};
	const ProfileMap turned = {{}, profile::Rotation::inverted};
	const PressureFeel plain = feel_of(profile::Profile(), 2047, -1), bent = feel_of(p, 2047, -1);
	const PEN_POINT point = {1920 + 960, 540, 300};
	auto written = [&](int &x, int &y, int &pressure) { frames.clamp(point, x, y, pressure); };
	int plain_x, plain_y, plain_pressure, bent_pressure, x, y, pressure;
	frames.set_profile({}, plain);
	written(plain_x, plain_y, plain_pressure);
	frames.set_profile({}, bent);
	written(x, y, bent_pressure);
	ASSERT_GT(bent_pressure, plain_pressure + 100) << "the curve bends";

	struct Row {
		const char *what;
		ProfileMap map;
		PanelOwners holds;
		int x, y;
		bool curve;
	} rows[] = {
		{"nothing held: calibration and curve", shifted, holding(false, false, false), plain_x + 192, plain_y, true},
		{"the curve held", shifted, holding(true, false, false), plain_x + 192, plain_y, false},
		{"the calibration held", shifted, holding(false, true, false), plain_x, plain_y, true},
		{"both held", shifted, holding(true, true, false), plain_x, plain_y, false},
		{"the turn held", turned, holding(false, false, true), plain_x, plain_y, true},
		{"the calibration held, the turn not", turned, holding(false, true, false), 1920 + 1919 - 960, 1079 - 540,
		 true},
	};
	for (const Row &r : rows) {
		frames.set_desktop_holds({});
		frames.set_profile(r.map, bent);
		frames.set_desktop_holds(r.holds);
		written(x, y, pressure);
		EXPECT_EQ(x, r.x) << r.what;
		EXPECT_EQ(y, r.y) << r.what;
		EXPECT_EQ(pressure, r.curve ? bent_pressure : plain_pressure) << r.what;
		// The profile loaded anew while the panel holds.
		frames.set_profile(r.map, bent);
		int again_x, again_y, again_pressure;
		written(again_x, again_y, again_pressure);
		EXPECT_EQ(again_x, x) << r.what << ", the profile loaded again";
		EXPECT_EQ(again_pressure, pressure) << r.what << ", the profile loaded again";
	}
	frames.set_desktop_holds({});
	written(x, y, pressure);
	EXPECT_EQ(x, 1920 + 1919 - 960) << "the panel no longer holds the turn";
}
