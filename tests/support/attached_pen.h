// A library attached to a virtual pen at node 3 under a stub xrandr, for tests that need a device.
#ifndef PENDISPLAY_TEST_ATTACHED_PEN_H
#define PENDISPLAY_TEST_ATTACHED_PEN_H

#include <atomic>

#include "output_capture.h"
#include "pendisplay_diag.h"
#include "stub_xrandr.h"
#include "virtual_digitizer.h"

constexpr char secondary_at_right[] =
	"HDMI-1 connected 1920x1080+1920+0 (normal left inverted right x axis y axis) 527mm x 296mm\n";

constexpr uint16_t pen_vendor = 0x2F52;
constexpr uint16_t pen_product = 0x6621;

// Attach output and result of one GetDeviceStatus call.
struct Attach {
	int result;
	Captured output;
};

inline Attach attach()
{
	Attach a;
	a.output = capture_output([&] { a.result = GetDeviceStatus(); });
	return a;
}

inline int current_fd()
{
	return __atomic_load_n(&fd, __ATOMIC_ACQUIRE);
}

struct AttachedPen {
	vdig::Bed bed;
	StubXrandr xrandr{secondary_at_right};
	vdig::Hidraw pen = bed.hidraw(3, pen_vendor, pen_product);
	Attach first = attach();
};

#endif
