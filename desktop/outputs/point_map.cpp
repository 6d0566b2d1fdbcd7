// The library's point onto the output: its place on the output as 0..1, the calibration, the profile's turn, pixels.
#include "outputs/point_map.h"

#include <algorithm>
#include <cmath>

namespace {

// The library's pixel p of size as a fraction, as OutputMap scales it: the
// pixel's lower edge, and the last pixel the far edge, so that the edges
// stay on the edges.
double fraction(int p, int size)
{
	p = std::clamp(p, 0, size - 1);
	return p == size - 1 ? 1.0 : double(p) / size;
}

// A fraction onto size pixels; the small step keeps an exact edge (3/4 of
// 1280) from landing a pixel short after rounding.
int pixel(double f, int size)
{
	return std::clamp(int(std::floor(f * size + 1e-9)), 0, size - 1);
}

// Turns fractions as RandR turns a picture: left shows (x, y) at (1 - y, x).
void turn(int quarters, double &x, double &y)
{
	for (int i = 0; i < (quarters & 3); i++) {
		double was_x = x;
		x = 1 - y;
		y = was_x;
	}
}

int quarters(OutputRotation r)
{
	switch (r) {
	case OutputRotation::left:
		return 1;
	case OutputRotation::inverted:
		return 2;
	case OutputRotation::right:
		return 3;
	default:
		return 0;
	}
}

int quarters(profile::Rotation r)
{
	return int(r); // normal, left, inverted, right
}

} // namespace

void position_on_output(const OutputMap &map, int x, int y, double &fx, double &fy)
{
	const Rect &from = map.from();
	fx = fraction(x - from.x, from.width);
	fy = fraction(y - from.y, from.height);
	turn(quarters(map.rotation()), fx, fy);
}

void map_point(const OutputMap &map, const ProfileMap &profile_map, int x, int y, int &out_x, int &out_y)
{
	if (!map.active() || profile_map.plain()) {
		map.map(x, y, out_x, out_y);
		return;
	}
	double fx, fy;
	position_on_output(map, x, y, fx, fy);
	const Rect &to = map.to();
	const profile::Affine &m = profile_map.calibration;
	double cx = m.a * fx + m.b * fy + m.c, cy = m.d * fx + m.e * fy + m.f;
	turn(quarters(profile_map.rotation), cx, cy);
	out_x = to.x + pixel(cx, to.width);
	out_y = to.y + pixel(cy, to.height);
}
