// The profile's map of a point: calibration and turn composed on the output, edges included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pixels.h"
#include "outputs/point_map.h"
#include "profile/profile.h"

using profile::Affine;
using profile::Rotation;

using pixels::Misses;
using pixels::Pixel;
using pixels::row_and_column;

namespace {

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
		// The pixel right of and below the panel's centre: turned left, it
		// is left of the centre (959.1 of 1920) and below it (540.3 of 1080).
		{"turned left by the profile, centre", plain, {identity, Rotation::left}, {2880, 540}, {2879, 540}},
		{"turned right by the profile, top left", plain, {identity, Rotation::right}, {1920, 0}, {1920, 1079}},
		{"inverted by the profile, top left", plain, {identity, Rotation::inverted}, {1920, 0}, {3839, 1079}},
		{"shifted a tenth right, centre", plain, {shift_right, Rotation::normal}, {2880, 540}, {3072, 540}},
		{"shifted a tenth right, top right stays on the edge", plain, {shift_right, Rotation::normal}, {3839, 0}, {3839, 0}},
		{"sheared, bottom left", plain, {shear, Rotation::normal}, {1920, 1079}, {2304, 1079}},
		// Calibrated first, then turned: half the width, then inverted.
		{"half width then inverted, top left", plain, {half_width, Rotation::inverted}, {1920, 0}, {3839, 1079}},
		{"half width then inverted, centre", plain, {half_width, Rotation::inverted}, {2880, 540}, {3359, 539}},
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

namespace {

int quarters_of(OutputRotation r)
{
	return r == OutputRotation::left ? 1 : r == OutputRotation::inverted ? 2
				       : r == OutputRotation::right          ? 3
									     : 0;
}

// Pixel p of a w x h picture turned by so many quarters as RandR turns
// it: each quarter shows (x, y) at (h - 1 - y, x) of the h x w picture.
Pixel turned_pixel(int quarters, Pixel p, int w, int h)
{
	for (int i = 0; i < (quarters & 3); i++) {
		p = {h - 1 - p.y, p.x};
		std::swap(w, h);
	}
	return p;
}

Rect turned_sides(const Rect &r, int quarters)
{
	return quarters & 1 ? Rect{r.x, r.y, r.height, r.width} : r;
}


} // namespace

// One output pixel for each of the library's, turned by the output, the
// profile or both: the pixel p of a side of n pixels lands on n - 1 - p.
// Inverted by the profile, the library's 2880,540 is 2879,539.
TEST(ProfileMap, EveryPixelOfARowAndAColumnLandsOnItsTurnedPixel)
{
	const Rect square = {1920, 0, 1080, 1080};
	const Affine near_identity{1, 0, 1e-12, 0, 1, 0};
	struct {
		const char *what;
		Rect from;
		OutputRotation output;
		ProfileMap profile;
	} rows[] = {
		{"inverted by the profile", library, OutputRotation::normal, {{}, Rotation::inverted}},
		{"a square output turned left by the profile", square, OutputRotation::normal, {{}, Rotation::left}},
		{"a square output inverted by the profile", square, OutputRotation::normal, {{}, Rotation::inverted}},
		{"a square output turned right by the profile", square, OutputRotation::normal, {{}, Rotation::right}},
		{"an output turned left, with a calibration", library, OutputRotation::left, {near_identity, Rotation::normal}},
		{"an output inverted, with a calibration", library, OutputRotation::inverted, {near_identity, Rotation::normal}},
		{"an output turned right, with a calibration", library, OutputRotation::right, {near_identity, Rotation::normal}},
		{"a square output turned left, inverted by the profile", square, OutputRotation::left, {{}, Rotation::inverted}},
		{"a square output turned left, and back by the profile", square, OutputRotation::left, {{}, Rotation::right}},
	};
	for (auto &r : rows) {
		int quarters = quarters_of(r.output) + int(r.profile.rotation);
		Rect to = turned_sides({3840, 100, r.from.width, r.from.height}, quarters_of(r.output));
		OutputMap m(r.from, to, r.output);
		Misses misses;
		for (Pixel p : row_and_column(r.from)) {
			Pixel want = turned_pixel(quarters, p, r.from.width, r.from.height);
			misses.check(p, mapped(m, r.profile, {r.from.x + p.x, r.from.y + p.y}), {to.x + want.x, to.y + want.y});
		}
		EXPECT_EQ(misses.count, 0) << r.what << ":" << misses.first;
	}
}

// Turned by the profile onto another size, a pixel lands where the output's
// own map puts its turned pixel: where a turned pixel stretches over several.
TEST(ProfileMap, OnAnotherSizeATurnedPixelLandsWhereItsTurnedPixelLandsUnturned)
{
	for (Rect output : {library, Rect{3840, 0, 1280, 1024}})
		for (Rotation r : {Rotation::left, Rotation::inverted, Rotation::right}) {
			const OutputMap m(library, output, OutputRotation::normal);
			const OutputMap plain(turned_sides({0, 0, library.width, library.height}, int(r)), output,
					      OutputRotation::normal);
			Misses misses;
			for (Pixel p : row_and_column(library)) {
				Pixel want;
				Pixel t = turned_pixel(int(r), p, library.width, library.height);
				plain.map(t.x, t.y, want.x, want.y);
				misses.check(p, mapped(m, {{}, r}, {library.x + p.x, library.y + p.y}), want);
			}
			EXPECT_EQ(misses.count, 0) << "onto " << output.width << "x" << output.height << ", turned "
						   << int(r) << " quarters:" << misses.first;
		}
}

// calibrate fits its taps on these positions: the library's pixel by its
// centre, its first and last pixels the edges, turned as the output is
// turned (the pixel p of n turned is the pixel n - 1 - p).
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
		{OutputRotation::normal, {2400, 270}, 480.5 / 1920, 270.5 / 1080},
		{OutputRotation::normal, {2880, 540}, 960.5 / 1920, 540.5 / 1080},
		{OutputRotation::left, {1920, 0}, 1, 0},
		{OutputRotation::left, {3839, 0}, 1, 1},
		{OutputRotation::left, {1920, 1079}, 0, 0},
		{OutputRotation::inverted, {1920, 0}, 1, 1},
		{OutputRotation::inverted, {2400, 270}, 1439.5 / 1920, 809.5 / 1080},
		{OutputRotation::left, {2400, 270}, 809.5 / 1080, 480.5 / 1920},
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

// calibrate fits where the bridge puts the pen with no correction, the
// profile's rotation included, and saves the correction in the bridge's
// terms, before that rotation: the bridge then lands each point where the
// fitted correction moves it, and turns it once.
TEST(ProfileMap, ACorrectionFittedAsShownLandsWhereItMovesThePoint)
{
	const Affine corrections[] = {{}, {1, 0, -0.0016, 0, 1, -0.0028}, {1.01, 0.004, -0.003, -0.006, 0.99, 0.005}};
	const Rect output = {3840, 0, 1280, 1024};
	for (Rotation r : {Rotation::normal, Rotation::left, Rotation::inverted, Rotation::right})
		for (const Affine &shown : corrections) {
			const OutputMap m(library, output, OutputRotation::normal);
			const ProfileMap saved{calibration_before_turn(shown, r), r};
			int misses = 0;
			std::string first;
			for (Pixel p : row_and_column(library)) {
				double sx, sy;
				position_shown(m, r, library.x + p.x, library.y + p.y, sx, sy);
				double want_x = (shown.a * sx + shown.b * sy + shown.c) * output.width;
				double want_y = (shown.d * sx + shown.e * sy + shown.f) * output.height;
				Pixel got = mapped(m, saved, {library.x + p.x, library.y + p.y});
				// The pixel that holds the point, or the edge it is held on.
				bool holds_x = std::fabs(got.x - output.x + 0.5 - std::clamp(want_x, 0.5, output.width - 0.5)) <= 0.5 + 1e-6;
				bool holds_y = std::fabs(got.y - output.y + 0.5 - std::clamp(want_y, 0.5, output.height - 0.5)) <= 0.5 + 1e-6;
				if ((holds_x && holds_y) || misses++ >= 4)
					continue;
				first += " " + std::to_string(p.x) + "," + std::to_string(p.y) + " at " + std::to_string(got.x) +
					 "," + std::to_string(got.y) + " for " + std::to_string(want_x) + "," + std::to_string(want_y) + ";";
			}
			EXPECT_EQ(misses, 0) << int(r) << " quarters, correction " << shown.c << " " << shown.f << ":" << first;
		}
	EXPECT_EQ(calibration_before_turn({}, Rotation::left), Affine{});
	EXPECT_EQ(calibration_before_turn({}, Rotation::right), Affine{});
	// Shown, a shift to the right; turned left by the profile afterwards,
	// the bridge's correction shifts the other axis back.
	const Affine right_shift = calibration_before_turn({1, 0, 0.01, 0, 1, 0}, Rotation::left);
	EXPECT_NEAR(right_shift.f, -0.01, 1e-12);
	EXPECT_NEAR(right_shift.c, 0, 1e-12);
}
