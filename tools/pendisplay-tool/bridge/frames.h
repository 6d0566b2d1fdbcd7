// The bridge's pen state machine: the tablet's axes, library points in, evdev frames out.
#ifndef PENDISPLAY_TOOL_BRIDGE_FRAMES_H
#define PENDISPLAY_TOOL_BRIDGE_FRAMES_H

#include <linux/input.h>

#include <cstdint>

#include "bridge/options.h"
#include "compositors/panel_keys.h"
#include "outputs/output_map.h"
#include "outputs/point_map.h"
#include "outputs/rect.h"
#include "profile/pressure_feel.h"
#include "pendisplay.h"

// The monitor under the pen on the desktop, as the library found it, with
// its size in millimetres when the X server knows it (0 otherwise).
struct Monitor {
	Rect rect;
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
	// Points re-mapped (and turned) before they are clamped into the monitor;
	// an inactive map leaves them where the library put them.
	void set_output_map(const OutputMap &map) { map_ = map; }
	// The profile's calibration and turn, and its pressure feel; the pen's
	// state stays.
	void set_profile(const ProfileMap &map, const PressureFeel &feel)
	{
		given_map_ = map;
		given_feel_ = feel;
		settle_profile();
	}
	// The stages the desktop's own panel holds for this tablet: the
	// profile's curve, calibration or turn set aside while it does, so that
	// only one of each applies; the profile's range and threshold stay.
	void set_desktop_holds(const PanelOwners &owners)
	{
		desktop_holds_ = owners;
		settle_profile();
	}
	void set_axes(const TabletAxes &axes);
	const TabletAxes &axes() const { return axes_; }
	// The desktop pixel a point is written at, and its ABS_PRESSURE.
	void clamp(const PEN_POINT &p, int &x, int &y, int &pressure) const;

private:
	void settle_profile();

	TabletAxes axes_;
	Monitor monitor_;
	OutputMap map_;
	ProfileMap given_map_, profile_map_; // as the profile gives it, and as applied
	PressureFeel given_feel_, feel_;
	PanelOwners desktop_holds_;
	bool touch_;
	bool in_proximity_ = false;
	bool touching_ = false;
};

#endif
