// The pressure feel: a raw pressure through the usable range and the curve onto the tablet's axis.
#include "profile/pressure_feel.h"

#include <algorithm>
#include <cmath>

namespace {

// One coordinate of the cubic Bezier from 0 to 1 through p1 and p2.
double bezier(double p1, double p2, double t)
{
	double u = 1 - t;
	return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

} // namespace

double curve_at(const profile::Curve &c, double x)
{
	if (x <= 0)
		return 0;
	if (x >= 1)
		return 1;
	if (c == profile::Curve())
		return x; // the straight line, exactly
	// x(t) is non-decreasing but may stand still (x1 = x2 = 0 or 1), where
	// Newton's step divides by nothing: halving always gets there, and 50
	// halvings are below a double's step near 1.
	double low = 0, high = 1;
	for (int i = 0; i < 50; i++) {
		double t = (low + high) / 2;
		if (bezier(c.x1, c.x2, t) < x)
			low = t;
		else
			high = t;
	}
	return std::clamp(bezier(c.y1, c.y2, (low + high) / 2), 0.0, 1.0);
}

int feel_pressure(const PressureFeel &f, int raw, int axis_max)
{
	if (axis_max <= 0)
		return 0;
	int top = f.max < 0 ? axis_max : f.max;
	if (raw <= f.min)
		return 0;
	if (raw >= top || top <= f.min)
		return axis_max;
	double x = double(raw - f.min) / double(top - f.min);
	return std::clamp(int(std::lround(curve_at(f.curve, x) * axis_max)), 0, axis_max);
}

int touch_pressure(const PressureFeel &f, int raw, int axis_max)
{
	if (axis_max <= 0 || !feel_touching(f, raw))
		return 0;
	PressureFeel from_tip = f;
	from_tip.min = std::max(f.min, f.threshold);
	int felt = feel_pressure(from_tip, raw, axis_max);
	int floor = std::min(tip_floor(axis_max), axis_max);
	return floor + int(std::lround(double(felt) * (axis_max - floor) / axis_max));
}

PressureFeel feel_of(const profile::Profile &p, int device_max, int threshold)
{
	PressureFeel f;
	f.curve = p.curve;
	f.min = p.pressure_min;
	f.max = p.pressure_max >= 0 ? p.pressure_max : device_max;
	f.threshold = threshold >= 0 ? threshold : f.min;
	return f;
}
