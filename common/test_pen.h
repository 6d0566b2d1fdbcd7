// The pen the tests, the benchmarks and the virtual digitizer play: its ids, descriptor, reports and desktop.
//
// One description read by the emulator (its default hidraw device), the
// kernel bed (the uhid and USB pens of the guest) and the behaviour tests
// that run on both, so that every double of the pen declares, sends and
// sits on the same thing:
//
//   test_pen::Bytes r = test_pen::report(100, 200, 300);  // x, y, pressure
//   test_pen::descriptor();                                // what HIDIOCGRDESC gives
//   StubXrandr xrandr(test_pen::desktop);                  // the monitor it maps onto
#ifndef PENDISPLAY_TEST_PEN_H
#define PENDISPLAY_TEST_PEN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_pen {

using Bytes = std::vector<uint8_t>;

struct Ids {
	uint16_t vendor, product;
};

// The two id pairs the library accepts; the first is the one a double
// gets unless a test asks for the other.
constexpr Ids accepted_ids[] = {{0x2F52, 0x6621}, {0x05AF, 0x0061}};
constexpr uint16_t vendor = accepted_ids[0].vendor;
constexpr uint16_t product = accepted_ids[0].product;

// Ids of a device the library must pass over: a three-button mouse.
constexpr Ids decoy_ids = {0x046D, 0xC077};

// Input report 2: report id, flags, then raw x, y and pressure, each
// 16 bits little-endian.
constexpr size_t report_size = 8;
constexpr uint8_t report_id = 0x02;
constexpr size_t x_at = 2, y_at = 4, pressure_at = 6;
// The logical maxima of x and y: raw values at these map onto the
// monitor's far edges.
constexpr uint16_t full_scale_x = 21691;
constexpr uint16_t full_scale_y = 13563;

// One input report. A real device sends only the report ids its
// descriptor declares; b0 other than 2 is for the reader's own tests.
Bytes report(uint16_t x, uint16_t y, uint16_t pressure, uint8_t b0 = report_id, uint8_t b1 = 0x00);

// The pen's report descriptor: pen input report 2 (flags, x, y, pressure),
// and a vendor collection with input and output report 1 (8 bytes each),
// output report 0x80 (7 bytes) and feature report 9 (3 bytes).
const Bytes &descriptor();

// The same pen with the physical size of its monitor's glass (527 x 296 mm)
// on X and Y, as real digitizers declare it: the kernel's hid-generic then
// makes an evdev node of its own for the pen, with a resolution.
const Bytes &sized_descriptor();

// The name the device reports (HIDIOCGRAWNAME): the guest's doubles and
// the emulator's name a device by its ids.
std::string name(uint16_t vendor = test_pen::vendor, uint16_t product = test_pen::product);

// The test desktop as `xrandr | grep " connected"` lists it: the pen's
// monitor, 1920 x 1080 at (1920, 0), right of the primary one.
constexpr char desktop[] =
	"HDMI-1 connected 1920x1080+1920+0 (normal left inverted right x axis y axis) 527mm x 296mm\n";
// The monitor's place and size, as the desktop line says.
constexpr int monitor_x = 1920, monitor_y = 0, monitor_width = 1920, monitor_height = 1080;

} // namespace test_pen

#endif
