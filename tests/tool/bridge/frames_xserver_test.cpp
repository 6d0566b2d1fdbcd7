// bridge --output on a real X server: the library's points from a real attach, RandR's answer, the bridge's frames.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "attach.h"
#include "bridge/frames.h"
#include "outputs/output_map.h"
#include "dummy_x.h"
#include "outputs/x_screen.h"
#include "geometry_state.h"
#include "pen_collector.h"
#include "requirement.h"
#include "tool_run.h"
#include "virtual_digitizer.h"

namespace {

struct Pixel {
	int x, y;
	bool operator==(const Pixel &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Pixel &p) { return os << p.x << "," << p.y; }

// Three monitors: the primary, the library's choice beside it, a smaller one beyond.
const Rect primary = {0, 0, 1920, 1080}, beside = {1920, 0, 1280, 1024}, smaller = {3200, 0, 1024, 768};

class ThreeMonitors : public testing::Test {
protected:
	void SetUp() override
	{
		REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed (scripts/install-deps.sh)");
		server = std::make_unique<DummyX>();
		ASSERT_TRUE(server->running());
		ASSERT_TRUE(server->place(1, "1280x1024", beside.x, beside.y)) << server->listing();
		ASSERT_TRUE(server->place(2, "1024x768", smaller.x, smaller.y)) << server->listing();
	}

	// The library's points for the panel's corners and middle, from raw
	// reports through a real attach.
	std::vector<PEN_POINT> library_points()
	{
		pen = std::make_unique<virtual_hid::Hidraw>(bed.hidraw(3, test_pen::vendor, test_pen::product));
		Attach a = attach();
		EXPECT_EQ(a.result, 1) << a.output.out;
		EXPECT_EQ(stored_geometry(), (Geometry{beside.width, beside.height, beside.x, beside.y}))
			<< server->listing();
		collector = std::make_unique<PenCollector>("bridge");
		capture_output([&] { RegisterEvents(collector->record()); });
		const uint16_t fx = test_pen::full_scale_x, fy = test_pen::full_scale_y;
		const uint16_t raw[][2] = {{0, 0}, {fx, 0}, {0, fy}, {fx, fy}, {(fx + 1) / 2, (fy + 1) / 2}};
		for (auto &r : raw)
			pen->inject(test_pen::report(r[0], r[1], 300));
		std::vector<PEN_POINT> points;
		for (const ReceivedPoint &p : collector->wait_for(5))
			points.push_back(p.point);
		return points;
	}

	virtual_hid::Bed bed;
	std::unique_ptr<DummyX> server;
	std::unique_ptr<virtual_hid::Hidraw> pen;
	std::unique_ptr<PenCollector> collector;
};

// The corners and middle of an output, in the order library_points() asks for them.
std::vector<Pixel> corners_and_middle(const Rect &r)
{
	return {{r.x, r.y},
		{r.x + r.width - 1, r.y},
		{r.x, r.y + r.height - 1},
		{r.x + r.width - 1, r.y + r.height - 1},
		{r.x + r.width / 2, r.y + r.height / 2}};
}

// What the bridge's frames write for the points, in desktop pixels.
std::vector<Pixel> written(const OutputChoice &c, int screen_width, int screen_height,
			   const std::vector<PEN_POINT> &points)
{
	Monitor m = {c.rect.x, c.rect.y, c.rect.width, c.rect.height, c.mm_width, c.mm_height};
	BridgeSettings settings;
	PenFrames frames(tablet_axes(screen_width, screen_height, m, 2047), m, settings);
	frames.set_output_map(c.map);
	std::vector<Pixel> out;
	for (const PEN_POINT &p : points) {
		PenFrame f = frames.point(p);
		Pixel px = {-1, -1};
		for (int i = 0; i < f.count; i++) {
			if (f.events[i].type == EV_ABS && f.events[i].code == ABS_X)
				px.x = (f.events[i].value - 1) / units_per_pixel;
			if (f.events[i].type == EV_ABS && f.events[i].code == ABS_Y)
				px.y = (f.events[i].value - 1) / units_per_pixel;
		}
		out.push_back(px);
	}
	return out;
}

// RandR's notices of a change the test made, waited for on the connection.
bool changed(XScreen &x)
{
	pollfd p = {x.fd(), POLLIN, 0};
	if (!x.queued() && poll(&p, 1, 10000) <= 0)
		return false;
	return x.changed();
}

} // namespace

TEST_F(ThreeMonitors, OutputOntoEachMonitorCornersAndMiddleExact)
{
	std::vector<PEN_POINT> points = library_points();
	ASSERT_EQ(points.size(), 5u);
	XScreen x;
	ASSERT_TRUE(x.open("test"));
	int width = 0, height = 0;
	ASSERT_TRUE(x.size(width, height));
	const Rect library = {beside.x, beside.y, beside.width, beside.height};
	struct Row {
		const char *output;
		Rect rect;
	} rows[] = {{"DUMMY0", primary}, {"DUMMY1", beside}, {"DUMMY2", smaller}, {"", beside}};
	for (const Row &r : rows) {
		OutputChoice c = choose_output(library, x.outputs(), r.output);
		EXPECT_EQ(c.rect, r.rect) << r.output;
		EXPECT_EQ(c.rotation, OutputRotation::normal) << "the dummy driver turns nothing";
		EXPECT_EQ(written(c, width, height, points), corners_and_middle(r.rect)) << r.output;
	}
}

TEST_F(ThreeMonitors, AnOutputSwitchedOffLeavesThePenOnTheLibrarysChoice)
{
	std::vector<PEN_POINT> points = library_points();
	ASSERT_EQ(points.size(), 5u);
	XScreen x;
	ASSERT_TRUE(x.open("test"));
	const Rect library = {beside.x, beside.y, beside.width, beside.height};
	EXPECT_EQ(output_problem(x.outputs(), "DUMMY2"), "");
	ASSERT_TRUE(server->xrandr("--output DUMMY2 --off")) << server->listing();
	EXPECT_TRUE(changed(x)) << "RandR tells the bridge";
	EXPECT_EQ(output_problem(x.outputs(), "DUMMY2"),
		  "the output DUMMY2 is connected but shows no picture (no mode set)");
	EXPECT_EQ(output_problem(x.outputs(), "DUMMY7"), "the output DUMMY7 is not connected");
	OutputChoice c = choose_output(library, x.outputs(), "DUMMY2");
	EXPECT_FALSE(c.requested);
	EXPECT_EQ(c.name, "DUMMY1");
	int width = 0, height = 0;
	ASSERT_TRUE(x.size(width, height));
	EXPECT_EQ(written(c, width, height, points), corners_and_middle(beside));
	// Back on, the output takes the pen again.
	ASSERT_TRUE(server->xrandr("--output DUMMY2 --mode 1024x768 --pos 3200x0")) << server->listing();
	EXPECT_TRUE(changed(x));
	EXPECT_TRUE(choose_output(library, x.outputs(), "DUMMY2").requested);
}

TEST_F(ThreeMonitors, TheDummyDriverRefusesToTurnAnOutput)
{
	// Why turning is tested through the mapping's table and not here: if
	// this starts to pass, the turns can be tested on the server too.
	EXPECT_FALSE(server->xrandr("--output DUMMY2 --rotate left"));
}

TEST_F(ThreeMonitors, BridgeRefusesAnOutputThatTakesNoPen)
{
	struct Row {
		const char *output, *said;
	} rows[] = {
		{"DUMMY9", "bridge: --output DUMMY9: the output DUMMY9 is not connected"},
		{"HDMI-1", "bridge: --output HDMI-1: there is no output HDMI-1 (RandR lists DUMMY0, DUMMY1, DUMMY2, DUMMY3"},
	};
	for (const Row &r : rows) {
		ProcessRun run = tool({"bridge", "--output", r.output}, with(replaying, {{"DISPLAY", server->display()}}));
		EXPECT_EQ(run.status, 4) << run.err;
		EXPECT_NE(run.err.find(r.said), std::string::npos) << run.err;
	}
}
