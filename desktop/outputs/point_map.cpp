// The library's point onto the output: its place on the output as 0..1, the calibration, the profile's turn, pixels.
#include "outputs/point_map.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis of a library point: its pixel, and the pixels of that side.
struct Axis {
	int pixel, size;
};

// The pixel as a fraction, as OutputMap scales it: the pixel's centre, and
// (unless the map keeps centres alone) the first and last pixels the edges
// themselves, so that the edges stay on the edges.
double fraction(Axis a, OutputMap::Edges edges)
{
	if (edges == OutputMap::Edges::centred)
		return (a.pixel + 0.5) / a.size;
	if (a.pixel <= 0)
		return 0;
	if (a.pixel >= a.size - 1)
		return 1;
	return (a.pixel + 0.5) / a.size;
}

// A fraction onto size pixels; the small step keeps an exact edge (3/4 of
// 1280) from landing a pixel short after rounding.
int pixel(double f, int size)
{
	return std::clamp(int(std::floor(f * size + 1e-9)), 0, size - 1);
}

// Turns pixels as RandR turns a picture: left shows (x, y) at
// (h - 1 - y, x), the pixel's far edge its lower edge once turned.
void turn(int quarters, Axis &x, Axis &y)
{
	for (int i = 0; i < (quarters & 3); i++) {
		Axis was_x = x;
		x = {y.size - 1 - y.pixel, y.size};
		y = was_x;
	}
}

// Turns fractions the same way: left shows (x, y) at (1 - y, x). On a
// pixel's centre this is the turn of the pixels above.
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

// The library's point turned by so many quarters, as fractions: turned as
// pixels, so that a pixel's centre stays exactly a centre.
void position(const OutputMap &map, int quarters, int x, int y, double &fx, double &fy)
{
	const Rect &from = map.from();
	Axis ax = {std::clamp(x - from.x, 0, from.width - 1), from.width};
	Axis ay = {std::clamp(y - from.y, 0, from.height - 1), from.height};
	turn(quarters, ax, ay);
	fx = fraction(ax, map.edges());
	fy = fraction(ay, map.edges());
}

// The turn by so many quarters, the correction, then the turn back.
void conjugate(const profile::Affine &m, int quarters, double x, double y, double &out_x, double &out_y)
{
	turn(quarters, x, y);
	out_x = m.a * x + m.b * y + m.c;
	out_y = m.d * x + m.e * y + m.f;
	turn(4 - quarters, out_x, out_y);
}

} // namespace

void position_on_output(const OutputMap &map, int x, int y, double &fx, double &fy)
{
	position(map, quarters(map.rotation()), x, y, fx, fy);
}

void position_shown(const OutputMap &map, profile::Rotation rotation, int x, int y, double &fx, double &fy)
{
	// The two turns are both turns of the picture: their quarters add.
	position(map, quarters(map.rotation()) + quarters(rotation), x, y, fx, fy);
}

profile::Affine calibration_before_turn(const profile::Affine &shown, profile::Rotation rotation)
{
	// Affine all through: read off where it takes the origin and the two unit steps.
	int q = quarters(rotation);
	double ox, oy, xx, xy, yx, yy;
	conjugate(shown, q, 0, 0, ox, oy);
	conjugate(shown, q, 1, 0, xx, xy);
	conjugate(shown, q, 0, 1, yx, yy);
	return {xx - ox, yx - ox, ox, xy - oy, yy - oy, oy};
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
