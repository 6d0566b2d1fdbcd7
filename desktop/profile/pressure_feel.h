// The pressure feel: the curve, the usable range and the tip threshold, as pure functions of a raw pressure.
#ifndef PENDISPLAY_DESKTOP_PROFILE_PRESSURE_FEEL_H
#define PENDISPLAY_DESKTOP_PROFILE_PRESSURE_FEEL_H

#include "profile/profile.h"

// The curve's height at x (0..1): the Bezier's t found from x, then its y.
// Control points from 0 to 1 make both x(t) and y(t) non-decreasing, so the
// curve is a function and never turns back; 0 gives 0 and 1 gives 1.
double curve_at(const profile::Curve &c, double x);

// What the bridge does with a raw pressure.
struct PressureFeel {
	profile::Curve curve;
	int min = 0;       // raw pressure at and below which the axis reads 0
	int max = -1;      // raw pressure at and above which it reads full; -1: the axis's own maximum
	int threshold = 0; // touching while the raw pressure is above this
	bool operator==(const PressureFeel &) const = default;
};

// The raw pressure on an axis 0..axis_max: stretched from min..max, then
// bent by the curve. A worn tip whose maximum is max still reaches the
// axis's maximum.
int feel_pressure(const PressureFeel &f, int raw, int axis_max);
inline bool feel_touching(const PressureFeel &f, int raw)
{
	return raw > f.threshold;
}
// libinput (Debian 12's 1.22) takes a pen with a pressure axis to touch
// from the pressure alone, once it is above 5 % of the axis, and lets go
// below 1 %; BTN_TOUCH is not asked. The least pressure the bridge writes
// while touching is just above that, so that the desktop's tip is the
// bridge's, at any threshold.
inline int tip_floor(int axis_max)
{
	return axis_max / 20 + 1;
}
// The pressure a desktop is given for a raw pressure: 0 while not touching;
// while touching, the feel from where touching starts (the threshold or the
// range's minimum, whichever is higher) onto tip_floor..axis_max.
int touch_pressure(const PressureFeel &f, int raw, int axis_max);
// The feel a profile asks for on a pen whose raw pressure goes up to
// device_max; a threshold of -1 stands for the range's minimum.
PressureFeel feel_of(const profile::Profile &p, int device_max, int threshold);

#endif
