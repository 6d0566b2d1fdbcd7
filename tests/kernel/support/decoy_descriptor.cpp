// The decoy's report descriptor; the pen's is the test pen's own (common/test_pen.h).
#include "kernel_devices.h"

namespace kernel_hid {

const Bytes &mouse_descriptor()
{
	static const Bytes d = {
		0x05, 0x01,             // Usage Page (Generic Desktop)
		0x09, 0x02,             // Usage (Mouse)
		0xA1, 0x01,             // Collection (Application)
		0x09, 0x01,             //   Usage (Pointer)
		0xA1, 0x00,             //   Collection (Physical)
		0x05, 0x09,             //     Usage Page (Button)
		0x19, 0x01, 0x29, 0x03, //     Usage Minimum (1), Usage Maximum (3)
		0x15, 0x00, 0x25, 0x01, //     Logical Minimum (0), Logical Maximum (1)
		0x95, 0x03, 0x75, 0x01, //     Report Count (3), Report Size (1)
		0x81, 0x02,             //     Input (Data, Variable, Absolute)
		0x95, 0x01, 0x75, 0x05, //     Report Count (1), Report Size (5)
		0x81, 0x03,             //     Input (Constant)
		0x05, 0x01,             //     Usage Page (Generic Desktop)
		0x09, 0x30, 0x09, 0x31, //     Usage (X), Usage (Y)
		0x15, 0x81, 0x25, 0x7F, //     Logical Minimum (-127), Logical Maximum (127)
		0x75, 0x08, 0x95, 0x02, //     Report Size (8), Report Count (2)
		0x81, 0x06,             //     Input (Data, Variable, Relative)
		0xC0,                   //   End Collection
		0xC0,                   // End Collection
	};
	return d;
}

} // namespace kernel_hid
