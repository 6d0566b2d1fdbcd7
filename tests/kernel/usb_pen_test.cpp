// The library against a USB pen on the real kernel's usbhid: hidraw and hiddev nodes of one device.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "attach.h"
#include "kernel_devices.h"
#include "output_capture.h"
#include "pen_collector.h"
#include "pendisplay.h"
#include "pendisplay_diag.h"
#include "stub_xrandr.h"

using namespace std::chrono_literals;

namespace {

// Checks the library end to end over USB: input reports to a registered listener, SetPenMouse()
// back to the gadget, and a status query after an unplug. The members initialise in declaration
// order, which matters: the pen and the xrandr stub must exist before attach() runs as the last
// one. Each test first asserts that this attach returned 1.
struct AttachedUsbPen {
	kernel_hid::Bed bed;
	kernel_hid::UsbPen &pen = bed.usb_hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr{test_pen::desktop};
	Attach first = attach();
};

} // namespace

TEST(UsbPen, ReportsOverTheInterruptEndpointReachTheListener)
{
	AttachedUsbPen d;
	ASSERT_EQ(d.first.result, 1) << d.first.output.out;
	EXPECT_NE(d.first.output.out.find("+++++++DS_ATTACHED=" + d.pen.path() + "\n"), std::string::npos) << d.first.output.out;
	struct stat st;
	EXPECT_EQ(stat(d.pen.hiddev_path().c_str(), &st), 0) << d.pen.hiddev_path();

	PenCollector collector("usb");
	capture_output([&] { RegisterEvents(collector.record()); });
	for (uint16_t i = 0; i < 20; i++)
		d.pen.inject(test_pen::report(uint16_t(i * 1000), 6782, i));
	auto points = collector.wait_for(20, 5000);
	ASSERT_EQ(points.size(), 20u);
	for (int i = 0; i < 20; i++) {
		EXPECT_EQ(points[size_t(i)].point.pressure, i);
		// Raw x is scaled to a 1920-pixel monitor that begins at 1920, in integer division: i = 10
		// gives 1920 + 19200000 / 21691 = 1920 + 885 = 2805.
		EXPECT_EQ(points[size_t(i)].point.x, 1920 + i * 1000 * 1920 / 21691);
		EXPECT_EQ(points[size_t(i)].point.y, 540);
	}
}

TEST(UsbPen, SetPenMouseReachesTheDeviceOverTheOutEndpoint)
{
	AttachedUsbPen d;
	ASSERT_EQ(d.first.result, 1) << d.first.output.out;
	Captured out = capture_output([] { SetPenMouse(0); });
	EXPECT_NE(out.out.find("SendData2 size:8\n"), std::string::npos) << out.out;
	capture_output([] { SetPenMouse(1); });
	// Both reports may still be on their way, so this waits up to 5 s for two.
	auto writes = d.pen.writes(2, 5000);
	ASSERT_EQ(writes.size(), 2u);
	EXPECT_EQ(writes[0], (kernel_hid::Bytes{0x80, 0x06, 0x64, 0x03, 0x09, 0x04, 0x02, 0x02}));
	EXPECT_EQ(writes[1], (kernel_hid::Bytes{0x80, 0x06, 0x67, 0x03, 0x09, 0x04, 0x02, 0x02}));
}

TEST(UsbPen, UnplugThenAttachFindsNothing)
{
	AttachedUsbPen d;
	ASSERT_EQ(d.first.result, 1) << d.first.output.out;
	std::string path = d.pen.path();
	d.pen.unplug();
	// The node disappears some time after the unbind, so the query waits for that.
	EXPECT_TRUE(kernel_hid::wait_for_path(path, false, 5000));
	int again = -1;
	Captured out = capture_output([&] { again = GetDeviceStatus(); });
	EXPECT_EQ(again, 0) << out.out;
}
