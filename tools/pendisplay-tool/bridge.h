// pendisplay-tool bridge: the pen as a system-wide tablet through uinput.
#ifndef PENDISPLAY_TOOL_BRIDGE_H
#define PENDISPLAY_TOOL_BRIDGE_H

#include <linux/input.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pendisplay.h"

struct BridgeSettings {
	int pressure_max = -1;          // ABS_PRESSURE's maximum; -1: the device record's levels - 1
	int tip_threshold = 0;          // touching while the pressure is above this
	int proximity_timeout_ms = 100; // out of proximity after this long without a point
	bool touch = true;              // false: hover only, never BTN_TOUCH
	bool verbose = false;           // one line a frame on standard error
	long once = 0;                  // stop after this many points; 0: never
	int screen_width = 0;           // the desktop's size when no X display is reachable
	int screen_height = 0;
};

// Parses the bridge's options (everything after "bridge"); on failure
// error says why.
bool parse_bridge_options(const std::vector<std::string> &args, BridgeSettings &s, std::string &error);
extern const char bridge_synopsis[];
extern const char bridge_description[];

// The monitor under the pen on the desktop, as the library found it, with
// its size in millimetres when the X server knows it (0 otherwise).
struct Monitor {
	int x = 0, y = 0, width = 0, height = 0;
	int mm_width = 0, mm_height = 0;
};

// The tablet's axes. ABS_X and ABS_Y count half pixels of the whole desktop
// and a point is written at the centre of its pixel: X scales an absolute
// axis onto the screen and truncates, and from the centre both the libinput
// and the evdev driver land on the pixel itself.
struct TabletAxes {
	int screen_width = 0, screen_height = 0;
	int x_max = 0, y_max = 0;               // ABS_X 0..x_max, ABS_Y 0..y_max
	int x_resolution = 0, y_resolution = 0; // units per millimetre, never 0
	int pressure_max = 0;                   // ABS_PRESSURE 0..pressure_max
};

constexpr int units_per_pixel = 2;
// libinput refuses a tablet without a resolution; this one stands for 96 dpi.
constexpr int nominal_resolution = 8;

TabletAxes tablet_axes(int screen_width, int screen_height, const Monitor &monitor, int pressure_max);
// A desktop pixel's position on an axis: the centre of that pixel.
inline int axis_position(int pixel)
{
	return pixel * units_per_pixel + units_per_pixel / 2;
}

// One evdev frame, SYN_REPORT included.
struct PenFrame {
	input_event events[8];
	int count = 0;
	void add(uint16_t type, uint16_t code, int32_t value);
	bool empty() const { return count == 0; }
};

// Turns the library's points into evdev frames: proximity in before the
// first point, positions clamped into the pen's monitor, touch from the
// pressure, proximity out when asked to (after the timeout).
class PenFrames {
public:
	PenFrames(const TabletAxes &axes, const Monitor &monitor, const BridgeSettings &settings);
	PenFrame point(const PEN_POINT &p);
	// Empty when the pen is already out of proximity.
	PenFrame proximity_out();
	bool in_proximity() const { return in_proximity_; }
	bool touching() const { return touching_; }
	// A new monitor keeps the pen's state; new axes come with a new device,
	// which starts out of proximity.
	void set_monitor(const Monitor &monitor) { monitor_ = monitor; }
	void set_axes(const TabletAxes &axes);
	const TabletAxes &axes() const { return axes_; }
	// The desktop pixel a point is written at.
	void clamp(const PEN_POINT &p, int &x, int &y, int &pressure) const;

private:
	TabletAxes axes_;
	Monitor monitor_;
	int tip_threshold_;
	bool touch_;
	bool in_proximity_ = false;
	bool touching_ = false;
};

// The uinput device, created with libevdev.
class UinputTablet {
public:
	UinputTablet() = default;
	UinputTablet(const UinputTablet &) = delete;
	UinputTablet &operator=(const UinputTablet &) = delete;
	~UinputTablet() { destroy(); }
	bool create(const TabletAxes &axes, uint16_t vendor, uint16_t product, std::string &error);
	void destroy();
	bool created() const { return device_ != nullptr; }
	// One write for the whole frame; never blocks.
	bool write(const PenFrame &frame);
	std::string devnode() const;

private:
	struct libevdev_uinput *device_ = nullptr;
};

extern const char bridge_device_name[];

// The X screen: its size, the millimetres of the monitor under the pen,
// and RandR's screen-change notices.
class XScreen {
public:
	XScreen() = default;
	XScreen(const XScreen &) = delete;
	XScreen &operator=(const XScreen &) = delete;
	~XScreen();
	bool open();
	bool opened() const { return display_ != nullptr; }
	int connection() const;
	void size(int &width, int &height) const;
	// Fills in the millimetres of the output shown at the monitor's rectangle.
	void millimetres(Monitor &monitor) const;
	// Reads what the server sent; true when the screen changed.
	bool changed();
	// Events Xlib has already read off the connection (while waiting for a
	// reply), which poll no longer sees.
	bool queued() const;

private:
	struct _XDisplay *display_ = nullptr;
	int event_base_ = 0;
};

// Hidraw nodes that appear: from the udev daemon when one runs, else
// straight from the kernel's uevents.
class HidrawArrivals {
public:
	HidrawArrivals() = default;
	HidrawArrivals(const HidrawArrivals &) = delete;
	HidrawArrivals &operator=(const HidrawArrivals &) = delete;
	~HidrawArrivals();
	bool open();
	int fd() const;
	// Reads what arrived; true when a hidraw node was added.
	bool added();

private:
	struct udev *udev_ = nullptr;
	struct udev_monitor *monitor_ = nullptr;
};

int command_bridge(const BridgeSettings &s);
// pendisplay-tool bridge, from the tool's command line.
struct Options;
int command_bridge_line(const Options &o);

#endif
