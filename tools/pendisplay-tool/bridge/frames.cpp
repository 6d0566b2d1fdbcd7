// The bridge's pen state machine: library points in, evdev frames out.
#include "bridge/frames.h"

#include <algorithm>

namespace {

int resolution(int pixels, int millimetres)
{
	if (pixels <= 0 || millimetres <= 0)
		return nominal_resolution;
	// Rounds to the nearest whole unit by adding half the divisor first: 1920 pixels over 300 mm
	// are 3840 units, and 3990 / 300 gives 13 for the exact 12.8. The floor of 1 keeps a very
	// large size from ending at 0.
	long units = long(pixels) * units_per_pixel;
	return int(std::max(1L, (units + millimetres / 2) / millimetres));
}

} // namespace

TabletAxes tablet_axes(int screen_width, int screen_height, const Monitor &monitor, int pressure_max)
{
	TabletAxes a;
	a.screen_width = screen_width;
	a.screen_height = screen_height;
	// The last unit is the centre of the last pixel: for 1920 pixels x_max is 3839, and
	// axis_position(1919) is 3839 too.
	a.x_max = screen_width * units_per_pixel - 1;
	a.y_max = screen_height * units_per_pixel - 1;
	a.x_resolution = resolution(monitor.rect.width, monitor.mm_width);
	a.y_resolution = resolution(monitor.rect.height, monitor.mm_height);
	a.pressure_max = std::max(1, pressure_max);
	return a;
}

void PenFrame::add(uint16_t type, uint16_t code, int32_t value)
{
	// A full frame drops further events, SYN_REPORT included; the longest built here, a first
	// point that touches, has six of the eight.
	if (count == int(sizeof events / sizeof events[0]))
		return;
	input_event &e = events[count++];
	e = {};
	e.type = type;
	e.code = code;
	e.value = value;
}

PenFrames::PenFrames(const TabletAxes &axes, const Monitor &monitor, const BridgeSettings &settings)
	: axes_(axes), monitor_(monitor), touch_(settings.touch)
{
	feel_.threshold = settings.tip_threshold;
	// Kept as the given feel too, so that settle_profile() preserves the option's threshold when
	// it runs before any set_profile().
	given_feel_ = feel_;
}

// Starts again from the given values each time, so a stage the desktop lets go of gets the
// profile's value back.
void PenFrames::settle_profile()
{
	profile_map_ = given_map_;
	feel_ = given_feel_;
	if (desktop_holds_.calibration)
		profile_map_.calibration = profile::Affine();
	if (desktop_holds_.rotation)
		profile_map_.rotation = profile::Rotation::normal;
	if (desktop_holds_.curve)
		feel_.curve = profile::Curve();
}

void PenFrames::set_axes(const TabletAxes &axes)
{
	axes_ = axes;
	in_proximity_ = false;
	touching_ = false;
}

void PenFrames::clamp(const PEN_POINT &p, int &x, int &y, int &pressure) const
{
	map_point(map_, profile_map_, p.x, p.y, x, y);
	// Never into another monitor: a point the library mapped beyond the
	// pen's monitor stays on its edge.
	const Rect &m = monitor_.rect;
	if (!m.empty()) {
		x = std::clamp(x, m.x, m.x + m.width - 1);
		y = std::clamp(y, m.y, m.y + m.height - 1);
	}
	// The inner max keeps the upper bound from falling below 0, which std::clamp does not allow,
	// while the desktop's size is still 0.
	x = std::clamp(x, 0, std::max(0, axes_.screen_width - 1));
	y = std::clamp(y, 0, std::max(0, axes_.screen_height - 1));
	// libinput reads the tip from the pressure alone: it is 0 exactly
	// while BTN_TOUCH is.
	pressure = touch_ ? touch_pressure(feel_, p.pressure, axes_.pressure_max) : 0;
}

PenFrame PenFrames::point(const PEN_POINT &p)
{
	PenFrame f;
	int x, y, pressure;
	clamp(p, x, y, pressure);
	if (!in_proximity_) {
		f.add(EV_KEY, BTN_TOOL_PEN, 1);
		in_proximity_ = true;
	}
	f.add(EV_ABS, ABS_X, axis_position(x));
	f.add(EV_ABS, ABS_Y, axis_position(y));
	f.add(EV_ABS, ABS_PRESSURE, pressure);
	bool touch = touch_ && feel_touching(feel_, p.pressure);
	// BTN_TOUCH goes out only when it changes, in the same frame as the pressure that changed it.
	if (touch != touching_) {
		f.add(EV_KEY, BTN_TOUCH, touch);
		touching_ = touch;
	}
	f.add(EV_SYN, SYN_REPORT, 0);
	return f;
}

PenFrame PenFrames::proximity_out()
{
	PenFrame f;
	if (!in_proximity_)
		return f;
	// The tip lifts before the tool leaves, so no stroke is left open on the device.
	if (touching_) {
		f.add(EV_ABS, ABS_PRESSURE, 0);
		f.add(EV_KEY, BTN_TOUCH, 0);
	}
	f.add(EV_KEY, BTN_TOOL_PEN, 0);
	f.add(EV_SYN, SYN_REPORT, 0);
	in_proximity_ = false;
	touching_ = false;
	return f;
}
