// The profile's map of a point: calibration and turn composed on the output, edges included.
#include <gtest/gtest.h>

#include "outputs/point_map.h"
#include "profile/profile.h"

using profile::Affine;
using profile::Rotation;

namespace {

struct Pixel {
	int x, y;
	bool operator==(const Pixel &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Pixel &p) { return os << p.x << "," << p.y; }

Pixel mapped(const OutputMap &m, const ProfileMap &pm, Pixel p)
{
	Pixel out;
	map_point(m, pm, p.x, p.y, out.x, out.y);
	return out;
}

// The library's rectangle is the pen's monitor at +1920+0.
const Rect library = {1920, 0, 1920, 1080};
const Pixel corners_and_centre[] = {{1920, 0}, {3839, 0}, {1920, 1079}, {3839, 1079}, {2880, 540}};

} // namespace

TEST(ProfileMap, CalibrationThenTurnOnCornersAndCentre)
{
	const OutputMap plain(library, library, OutputRotation::normal);
	// Onto a 1080x1920 output turned left: the calibration works on the
	// output as it shows the picture, after its own turn.
	const Rect tall = {0, 0, 1080, 1920};
	const OutputMap turned(library, tall, OutputRotation::left);
	const Affine identity, shift_right{1, 0, 0.1, 0, 1, 0}, half_width{0.5, 0, 0, 0, 1, 0},
		shear{1, 0.2, 0, 0, 1, 0}, shift_left{1, 0, -0.5, 0, 1, 0};
	struct {
		const char *name;
		const OutputMap &map;
		ProfileMap profile;
		Pixel in, out;
	} cases[] = {
		{"turned left by the profile, top left", plain, {identity, Rotation::left}, {1920, 0}, {3839, 0}},
		{"turned left by the profile, top right", plain, {identity, Rotation::left}, {3839, 0}, {3839, 1079}},
		{"turned left by the profile, bottom left", plain, {identity, Rotation::left}, {1920, 1079}, {1920, 0}},
		{"turned left by the profile, centre", plain, {identity, Rotation::left}, {2880, 540}, {2880, 540}},
		{"turned right by the profile, top left", plain, {identity, Rotation::right}, {1920, 0}, {1920, 1079}},
		{"inverted by the profile, top left", plain, {identity, Rotation::inverted}, {1920, 0}, {3839, 1079}},
		{"shifted a tenth right, centre", plain, {shift_right, Rotation::normal}, {2880, 540}, {3072, 540}},
		{"shifted a tenth right, top right stays on the edge", plain, {shift_right, Rotation::normal}, {3839, 0}, {3839, 0}},
		{"sheared, bottom left", plain, {shear, Rotation::normal}, {1920, 1079}, {2304, 1079}},
		// Calibrated first, then turned: half the width, then inverted.
		{"half width then inverted, top left", plain, {half_width, Rotation::inverted}, {1920, 0}, {3839, 1079}},
		{"half width then inverted, centre", plain, {half_width, Rotation::inverted}, {2880, 540}, {3360, 540}},
		{"half width then inverted, bottom right", plain, {half_width, Rotation::inverted}, {3839, 1079}, {2880, 0}},
		// The output's own turn comes before the calibration: the panel's
		// top edge a quarter in is the output's right edge, a quarter down.
		{"output turned left, shifted half left", turned, {shift_left, Rotation::normal}, {2400, 0}, {540, 480}},
		{"output turned left, turned back by the profile", turned, {identity, Rotation::right}, {2400, 0}, {270, 0}},
	};
	for (auto &c : cases)
		EXPECT_EQ(mapped(c.map, c.profile, c.in), c.out) << c.name;
}

// A calibration that moves nothing lands where the output's own map does,
// edges included, for every turn of the output.
TEST(ProfileMap, ANearIdentityCalibrationKeepsTheOutputsOwnPixels)
{
	const ProfileMap almost{{1, 0, 1e-12, 0, 1, 0}, Rotation::normal};
	ASSERT_FALSE(almost.plain());
	for (OutputRotation r : {OutputRotation::normal, OutputRotation::left, OutputRotation::inverted,
				 OutputRotation::right}) {
		bool quarter = r == OutputRotation::left || r == OutputRotation::right;
		Rect to = quarter ? Rect{0, 0, 768, 1366} : Rect{0, 0, 1366, 768};
		OutputMap m(library, to, r);
		for (Pixel p : corners_and_centre) {
			Pixel plain;
			m.map(p.x, p.y, plain.x, plain.y);
			EXPECT_EQ(mapped(m, almost, p), plain) << rotation_name(r) << " at " << p;
		}
		for (int x = 1920; x < 3840; x += 37)
			EXPECT_EQ(mapped(m, almost, {x, 333}), mapped(m, {}, {x, 333})) << rotation_name(r) << " at " << x;
	}
}

// calibrate fits its taps on these positions: the library's pixel by its
// lower edge, its last pixel the far edge, turned as the output is turned.
TEST(ProfileMap, ThePositionOnTheOutputIsTurnedWithTheOutput)
{
	const Rect tall = {0, 0, 1080, 1920};
	struct {
		OutputRotation rotation;
		Pixel in;
		double x, y;
	} cases[] = {
		{OutputRotation::normal, {1920, 0}, 0, 0},
		{OutputRotation::normal, {3839, 1079}, 1, 1},
		{OutputRotation::normal, {2400, 270}, 0.25, 0.25},
		{OutputRotation::normal, {2880, 540}, 0.5, 0.5},
		{OutputRotation::left, {1920, 0}, 1, 0},
		{OutputRotation::left, {3839, 0}, 1, 1},
		{OutputRotation::left, {1920, 1079}, 0, 0},
		{OutputRotation::inverted, {1920, 0}, 1, 1},
		{OutputRotation::inverted, {2400, 270}, 0.75, 0.75},
		{OutputRotation::right, {1920, 0}, 0, 1},
		{OutputRotation::right, {3839, 0}, 0, 0},
	};
	for (auto &c : cases) {
		bool quarter = c.rotation == OutputRotation::left || c.rotation == OutputRotation::right;
		const OutputMap m(library, quarter ? tall : library, c.rotation);
		double x = -1, y = -1;
		position_on_output(m, c.in.x, c.in.y, x, y);
		EXPECT_DOUBLE_EQ(x, c.x) << rotation_name(c.rotation) << " at " << c.in;
		EXPECT_DOUBLE_EQ(y, c.y) << rotation_name(c.rotation) << " at " << c.in;
	}
}
