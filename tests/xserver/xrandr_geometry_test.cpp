// Geometry from the real xrandr on a real X server, from the attach to the host's callback.
#include <gtest/gtest.h>

#include "attached_pen.h"
#include "dummy_x.h"
#include "geometry_state.h"
#include "pen_collector.h"
#include "requirement.h"

namespace {

// Runs attach against a real X server with the dummy driver and checks which monitor geometry ends
// up stored. Each test starts with its own server and virtual HID bed, and the outputs have to be
// placed before the attach that reads them. One test goes on to follow a pen report to the
// registered callback; the others vary the layout. The members are destroyed in reverse order, so
// the pen goes before the server and the bed.
class XrandrGeometry : public ::testing::Test {
protected:
	void SetUp() override
	{
		REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed (scripts/install-deps.sh)");
		server = std::make_unique<DummyX>();
		// A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
		// server.
		ASSERT_TRUE(server->running());
	}

	Attach attach_to_pen()
	{
		pen = std::make_unique<virtual_hid::Hidraw>(bed.hidraw(3, test_pen::vendor, test_pen::product));
		return attach();
	}

	virtual_hid::Bed bed;
	std::unique_ptr<DummyX> server;
	std::unique_ptr<virtual_hid::Hidraw> pen;
};

} // namespace

TEST_F(XrandrGeometry, SecondaryRightOfThePrimaryEndToEnd)
{
	ASSERT_TRUE(server->place(1, "1920x1080", 1920, 0));
	Attach a = attach_to_pen();
	ASSERT_EQ(a.result, 1);
	// For a primary output xrandr prints "primary" after "connected", so this text matches only a
	// secondary one.
	EXPECT_NE(a.output.out.find(" read dispInf0 DUMMY1 connected 1920x1080+1920+0 "), std::string::npos)
		<< a.output.out;
	EXPECT_EQ(stored_geometry(), (Geometry{1920, 1080, 1920, 0})) << server->listing();

	PenCollector collector("host");
	capture_output([&] { RegisterEvents(collector.record()); });
	// Half the raw scale of 21691 x 13563: 10846 / 21691 * 1920 is about 960, plus the offset 1920
	// gives 2880; 6782 / 13563 * 1080 gives 540.
	pen->inject(test_pen::report(10846, 6782, 512));
	auto points = collector.wait_for(1);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].point.x, 2880);
	EXPECT_EQ(points[0].point.y, 540);
	EXPECT_EQ(points[0].point.pressure, 512);
	EXPECT_EQ(points[0].user_data, "host");

	tagDEVICE_INFO info = {};
	capture_output([&] { GetDeviceInfo(&info); });
	EXPECT_EQ(info.MonitorBounds.left, 1920);
	EXPECT_EQ(info.MonitorBounds.top, 0);
	EXPECT_EQ(info.MonitorBounds.right, 3840);
	EXPECT_EQ(info.MonitorBounds.bottom, 1080);
}

TEST_F(XrandrGeometry, Layouts)
{
	struct Row {
		const char *name;
		const char *xrandr_args; // run after the placements
		struct Place {
			int output;
			const char *mode;
			int x, y;
		} places[2];
		Geometry expected;
	};
	// One row a case, broken by hand where it reads best.
	// clang-format off
	const Row rows[] = {
		{"secondary at the origin, primary to its right: the tail decides", "--output DUMMY0 --pos 1920x0",
		 {{1, "1920x1080", 0, 0}, {2, "1280x1024", 3840, 0}}, {1280, 1024, 3840, 0}},
		{"three outputs: the first secondary", "",
		 {{1, "1280x1024", 1920, 0}, {2, "1920x1080", 3200, 0}}, {1280, 1024, 1920, 0}},
		{"no primary: the origin output is passed over", "--output DUMMY0 --noprimary",
		 {{1, "1920x1080", 1920, 0}, {0, nullptr, 0, 0}}, {1920, 1080, 1920, 0}},
		{"only the primary: nothing to parse", "", {{0, nullptr, 0, 0}, {0, nullptr, 0, 0}}, {0, 0, 0, 0}},
	};
	// clang-format on
	virtual_hid::Hidraw node = bed.hidraw(0, test_pen::vendor, test_pen::product);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		DummyX fresh;
		ASSERT_TRUE(fresh.running());
		for (const auto &p : row.places) {
			// A null mode marks an unused slot.
			if (p.mode) {
				ASSERT_TRUE(fresh.place(p.output, p.mode, p.x, p.y));
			}
		}
		if (*row.xrandr_args) {
			ASSERT_TRUE(fresh.xrandr(row.xrandr_args));
		}
		// No row expects -1, so a match proves that this attach wrote all four values, even the
		// zeros of the last row.
		preset_geometry({-1, -1, -1, -1});
		Attach a = attach();
		EXPECT_EQ(a.result, 1);
		EXPECT_EQ(stored_geometry(), row.expected) << fresh.listing();
	}
}

TEST_F(XrandrGeometry, AnOutputSwitchedOffIsNotListed)
{
	ASSERT_TRUE(server->place(1, "1920x1080", 1920, 0));
	ASSERT_TRUE(server->place(2, "1280x1024", 3840, 0));
	ASSERT_TRUE(server->xrandr("--output DUMMY1 --off"));
	attach_to_pen();
	// The width tells the outputs apart: output 1 had 1920.
	EXPECT_EQ(stored_geometry().width, 1280) << server->listing();
}
