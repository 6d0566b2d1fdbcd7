// The test pen's reports, descriptor and name.
#include "test_pen.h"

#include <algorithm>
#include <cstdio>

namespace test_pen {

Bytes report(uint16_t x, uint16_t y, uint16_t pressure, uint8_t b0, uint8_t b1)
{
	return {b0, b1, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), uint8_t(pressure), uint8_t(pressure >> 8)};
}

const Bytes &descriptor()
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

const Bytes &sized_descriptor()
{
	static const Bytes d = [] {
		Bytes b = descriptor();
		// Before Usage (X): Unit (cm), Unit Exponent (-1): millimetres, and
		// the physical maximum of X; before Usage (Y) that of Y; before the
		// pressure no unit and no physical size again.
		const Bytes x_size = {0x65, 0x11, 0x55, 0x0F, 0x46, 0x0F, 0x02}; // 527 mm
		const Bytes y_size = {0x46, 0x28, 0x01};                         // 296 mm
		const Bytes no_size = {0x65, 0x00, 0x55, 0x00, 0x45, 0x00};
		auto insert_before = [&b](const Bytes &at, const Bytes &what, size_t from) {
			for (size_t i = from; i + at.size() <= b.size(); i++)
				if (std::equal(at.begin(), at.end(), b.begin() + long(i))) {
					b.insert(b.begin() + long(i), what.begin(), what.end());
					return i + what.size() + at.size();
				}
			return b.size();
		};
		size_t next = insert_before({0x09, 0x30, 0x26}, x_size, 0);
		next = insert_before({0x09, 0x31, 0x26}, y_size, next);
		insert_before({0x05, 0x0D, 0x09, 0x30}, no_size, next);
		return b;
	}();
	return d;
}

std::string name(uint16_t vendor, uint16_t product)
{
	char text[32];
	snprintf(text, sizeof text, "pendisplay test %04x:%04x", vendor, product);
	return text;
}

} // namespace test_pen
