// The library on the real kernel: an attach and one report from a uhid pen to a registered listener.
#include <gtest/gtest.h>

#include "kernel_devices.h"
#include "output_capture.h"
#include "pen_collector.h"
#include "pendisplay.h"
#include "stub_xrandr.h"

TEST(UhidSmoke, ReportReachesTheListener)
{
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr{test_pen::desktop};
	int attached = 0;
	Captured out = capture_output([&] { attached = GetDeviceStatus(); });
	ASSERT_EQ(attached, 1) << out.out;
	EXPECT_NE(out.out.find("+++++++DS_ATTACHED=" + pen.path() + "\n"), std::string::npos) << out.out;

	PenCollector collector("smoke");
	capture_output([&] { ASSERT_EQ(RegisterEvents(collector.record()), 0); });
	pen.inject(test_pen::report(10846, 6782, 300));
	auto points = collector.wait_for(1, 5000);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].point.x, 2880);
	EXPECT_EQ(points[0].point.y, 540);
	EXPECT_EQ(points[0].point.pressure, 300);
}
