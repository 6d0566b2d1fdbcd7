// Report descriptors of the kernel-side doubles and the pen's 8-byte input report.
#include "kernel_devices.h"

namespace kernel_hid {

Bytes pen_report(uint16_t x, uint16_t y, uint16_t pressure, uint8_t b0, uint8_t b1)
{
	return {b0,
		b1,
		static_cast<uint8_t>(x & 0xFF),
		static_cast<uint8_t>(x >> 8),
		static_cast<uint8_t>(y & 0xFF),
		static_cast<uint8_t>(y >> 8),
		static_cast<uint8_t>(pressure & 0xFF),
		static_cast<uint8_t>(pressure >> 8)};
}

const Bytes &pen_descriptor()
{
	static const Bytes d = {
		0x05, 0x0D,                   // Usage Page (Digitizer)
		0x09, 0x02,                   // Usage (Pen)
		0xA1, 0x01,                   // Collection (Application)
		0x85, 0x02,                   //   Report ID (2)
		0x09, 0x20,                   //   Usage (Stylus)
		0xA1, 0x00,                   //   Collection (Physical)
		0x09, 0x42, 0x09, 0x44,       //     Usage (Tip Switch), Usage (Barrel Switch)
		0x09, 0x45, 0x09, 0x32,       //     Usage (Eraser), Usage (In Range)
		0x15, 0x00, 0x25, 0x01,       //     Logical Minimum (0), Logical Maximum (1)
		0x75, 0x01, 0x95, 0x04,       //     Report Size (1), Report Count (4)
		0x81, 0x02,                   //     Input (Data, Variable, Absolute)
		0x95, 0x04, 0x81, 0x03,       //     Report Count (4), Input (Constant)
		0x05, 0x01,                   //     Usage Page (Generic Desktop)
		0x09, 0x30,                   //     Usage (X)
		0x26, 0xBB, 0x54,             //     Logical Maximum (21691)
		0x75, 0x10, 0x95, 0x01,       //     Report Size (16), Report Count (1)
		0x81, 0x02,                   //     Input (Data, Variable, Absolute)
		0x09, 0x31,                   //     Usage (Y)
		0x26, 0xFB, 0x34,             //     Logical Maximum (13563)
		0x81, 0x02,                   //     Input (Data, Variable, Absolute)
		0x05, 0x0D,                   //     Usage Page (Digitizer)
		0x09, 0x30,                   //     Usage (Tip Pressure)
		0x27, 0xFF, 0xFF, 0x00, 0x00, //     Logical Maximum (65535)
		0x81, 0x02,                   //     Input (Data, Variable, Absolute)
		0xC0,                         //   End Collection
		0xC0,                         // End Collection
		0x06, 0x00, 0xFF,             // Usage Page (Vendor 0xFF00)
		0x09, 0x01,                   // Usage (1)
		0xA1, 0x01,                   // Collection (Application)
		0x15, 0x00, 0x26, 0xFF, 0x00, //   Logical Minimum (0), Logical Maximum (255)
		0x75, 0x08,                   //   Report Size (8)
		0x85, 0x01,                   //   Report ID (1)
		0x95, 0x08,                   //   Report Count (8)
		0x09, 0x01, 0x81, 0x02,       //   Usage (1), Input (Data, Variable, Absolute)
		0x09, 0x02, 0x91, 0x02,       //   Usage (2), Output (Data, Variable, Absolute)
		0x85, 0x80,                   //   Report ID (0x80)
		0x95, 0x07,                   //   Report Count (7)
		0x09, 0x03, 0x91, 0x02,       //   Usage (3), Output (Data, Variable, Absolute)
		0x85, 0x09,                   //   Report ID (9)
		0x95, 0x03,                   //   Report Count (3)
		0x09, 0x04, 0xB1, 0x02,       //   Usage (4), Feature (Data, Variable, Absolute)
		0xC0,                         // End Collection
	};
	return d;
}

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
