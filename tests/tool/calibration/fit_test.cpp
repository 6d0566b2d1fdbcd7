// The calibration fit on tables: exact taps, noisy taps, taps that cannot fix a correction, corrections too large.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/fit.h"
#include "calibration/targets.h"
#include "outputs/point_map.h"

using calibration::Fit;
using calibration::OutputSize;
using calibration::Position;
using calibration::TargetTaps;
using profile::Affine;

namespace {

const OutputSize full_hd = {1920, 1080};

// Where the pen lands when the panel is off by a map: measured = d(target).
Position distort(const Affine &d, Position p) { return calibration::apply(d, p); }

Affine inverse(const Affine &m)
{
	double det = m.a * m.e - m.b * m.d;
	Affine i;
	i.a = m.e / det;
	i.b = -m.b / det;
	i.d = -m.d / det;
	i.e = m.a / det;
	i.c = -(i.a * m.c + i.b * m.f);
	i.f = -(i.d * m.c + i.e * m.f);
	return i;
}

// Five targets, each tapped at d(target) with the given offsets in pixels
// added to its samples.
std::vector<TargetTaps> tapped(const Affine &d, const std::vector<std::vector<Position>> &jitter_px = {})
{
	std::vector<TargetTaps> out;
	for (int i = 0; i < calibration::target_count; i++) {
		TargetTaps t;
		t.target = calibration::targets[i];
		t.check = i == calibration::check_target;
		Position at = distort(d, t.target);
		if (jitter_px.empty() || jitter_px[i].empty())
			t.samples = {at};
		for (Position j : i < static_cast<int>(jitter_px.size()) ? jitter_px[i] : std::vector<Position>{})
			t.samples.push_back({at.x + j.x / full_hd.width, at.y + j.y / full_hd.height});
		out.push_back(t);
	}
	return out;
}

// The correction that moves the corners top left, top right, bottom right
// and bottom left by dx pixels to the right each; an affine map moves the
// two ends of one diagonal as far together as the other two.
Affine moving_corners(double top_left, double top_right, double bottom_right, double bottom_left)
{
	EXPECT_NEAR(top_left + bottom_right, top_right + bottom_left, 1e-9) << "not an affine map";
	double w = full_hd.width;
	return {1 + (top_right - top_left) / w, (bottom_left - top_left) / w, top_left / w, 0, 1, 0};
}

void expect_near(const Affine &got, const Affine &want, double tolerance, const std::string &what)
{
	EXPECT_NEAR(got.a, want.a, tolerance) << what;
	EXPECT_NEAR(got.b, want.b, tolerance) << what;
	EXPECT_NEAR(got.c, want.c, tolerance) << what;
	EXPECT_NEAR(got.d, want.d, tolerance) << what;
	EXPECT_NEAR(got.e, want.e, tolerance) << what;
	EXPECT_NEAR(got.f, want.f, tolerance) << what;
}

} // namespace

TEST(CalibrationFit, ExactTapsGiveTheInverseOfTheDistortion)
{
	const struct {
		const char *name;
		Affine distortion;
	} cases[] = {
		{"none", {}},
		{"offset", {1, 0, 0.01, 0, 1, -0.008}},
		{"scale", {0.98, 0, 0.01, 0, 1.02, -0.01}},
		{"shear", {1, 0.015, -0.007, -0.01, 1, 0.005}},
		{"all at once", {1.01, -0.008, 0.004, 0.012, 0.985, 0.009}},
	};
	for (const auto &c : cases) {
		Fit f = calibration::fit(tapped(c.distortion), full_hd);
		ASSERT_TRUE(f.accepted) << c.name << ": " << f.reason;
		expect_near(f.correction, inverse(c.distortion), 1e-9, c.name);
		ASSERT_EQ(f.residual.size(), 5u) << c.name;
		for (double r : f.residual)
			EXPECT_LT(r, 1e-6) << c.name;
	}
}

TEST(CalibrationFit, NoisyTapsComeWithinToleranceOfTheKnownAnswer)
{
	const Affine distortion = {1.01, -0.008, 0.004, 0.012, 0.985, 0.009};
	// Each tap a few samples a pixel or two about the spot, one of them a
	// stray sample far off (the pen landing or lifting) that the median
	// must leave out.
	const std::vector<std::vector<Position>> jitter = {
		{{1, -1}, {-1, 0}, {0.5, 1}, {40, -30}, {-0.5, 0.5}},
		{{-1.5, 0.5}, {1, 1}, {0, -1}, {-35, 25}, {0.5, 0}},
		{{0.5, 1.5}, {-1, -1}, {1, 0}, {0, 0.5}, {30, 30}},
		{{-1, 1}, {1.5, -0.5}, {-50, 0}, {0, 0}, {0.5, -1}},
		{{1, 0}, {-1, 1}, {0, -0.5}, {0.5, 0.5}, {-20, -40}},
	};
	Fit f = calibration::fit(tapped(distortion, jitter), full_hd);
	ASSERT_TRUE(f.accepted) << f.reason;
	expect_near(f.correction, inverse(distortion), 2e-3, "noisy");
	for (size_t i = 0; i < f.residual.size(); i++)
		EXPECT_LT(f.residual[i], 1.5) << "target " << i + 1;
	// Where the distorted targets land once corrected: within a pixel.
	for (int i = 0; i < calibration::target_count; i++) {
		Position back = calibration::apply(f.correction, distort(distortion, calibration::targets[i]));
		EXPECT_LT(std::hypot((back.x - calibration::targets[i].x) * 1920, (back.y - calibration::targets[i].y) * 1080), 1.0)
			<< "target " << i + 1;
	}
}

TEST(CalibrationFit, MedianTakesEachCoordinateOnItsOwn)
{
	const struct {
		std::vector<Position> samples;
		Position median;
	} cases[] = {
		{{{0.5, 0.5}}, {0.5, 0.5}},
		{{{0.1, 0.9}, {0.3, 0.1}, {0.2, 0.5}}, {0.2, 0.5}},
		{{{0.1, 0.4}, {0.3, 0.2}}, {0.2, 0.3}},
		{{{0.5, 0.5}, {0.5, 0.5}, {0.9, 0.0}, {0.5, 0.5}}, {0.5, 0.5}},
	};
	for (const auto &c : cases) {
		Position m = calibration::median_of(c.samples);
		EXPECT_DOUBLE_EQ(m.x, c.median.x);
		EXPECT_DOUBLE_EQ(m.y, c.median.y);
	}
}

TEST(CalibrationFit, TapsThatCannotFixACorrectionAreRefusedWithTheReason)
{
	auto at = [](std::vector<Position> spots) {
		std::vector<TargetTaps> out;
		for (size_t i = 0; i < spots.size(); i++)
			out.push_back({calibration::targets[i], {spots[i]}, i == 4});
		return out;
	};
	std::vector<TargetTaps> missing = tapped({});
	missing[2].samples.clear();
	std::vector<TargetTaps> two_only = tapped({});
	two_only.resize(2);
	const struct {
		const char *name;
		std::vector<TargetTaps> taps;
		OutputSize size;
		const char *reason;
	} cases[] = {
		{"one spot for all", at({{0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}}), full_hd, "land on the same spot"},
		{"two taps on one spot", at({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.5, 0.5}}), full_hd, "targets 2 and 3 land on the same spot"},
		{"along the diagonal", at({{0.1, 0.1}, {0.4, 0.4}, {0.9, 0.9}, {0.6, 0.6}, {0.5, 0.5}}), full_hd, "the taps lie on one line"},
		{"along the top", at({{0.1, 0.1}, {0.9, 0.1}, {0.6, 0.1}, {0.3, 0.1}, {0.5, 0.5}}), full_hd, "the taps lie on one line"},
		{"a target without samples", missing, full_hd, "target 3 has no pen-down samples"},
		{"two targets", two_only, full_hd, "three targets at least"},
		{"an output without pixels", tapped({}), {0, 1080}, "the output has no size"},
	};
	for (const auto &c : cases) {
		Fit f = calibration::fit(c.taps, c.size);
		EXPECT_FALSE(f.accepted) << c.name;
		EXPECT_NE(f.reason.find(c.reason), std::string::npos) << c.name << ": " << f.reason;
	}
}

TEST(CalibrationFit, CorrectionsBeyondTheLimitsAreRefused)
{
	std::vector<TargetTaps> stray_check = tapped({1, 0, 0.003, 0, 1, 0.002});
	stray_check[4].samples = {{0.53, 0.5}};
	std::vector<TargetTaps> stray_corner = tapped({});
	stray_corner[1].samples = {{0.95, 0.1}};
	const struct {
		const char *name;
		std::vector<TargetTaps> taps;
		const char *reason;
	} cases[] = {
		// 6 % of the width to the right: every corner 115 px off, the
		// limit 110 px.
		{"shifted too far", tapped({1, 0, 0.06, 0, 1, 0}), "move the top left corner by 115.2 px, more than the limit of 110.1 px"},
		{"shrunk too much", tapped({0.88, 0, 0.06, 0, 0.88, 0.06}), "corner by"},
		{"the check off", stray_check, "target 5 (the check) is still"},
		{"one corner off", stray_corner, "do not fit one correction"},
	};
	for (const auto &c : cases) {
		Fit f = calibration::fit(c.taps, full_hd);
		EXPECT_FALSE(f.accepted) << c.name;
		EXPECT_NE(f.reason.find(c.reason), std::string::npos) << c.name << ": " << f.reason;
	}
	// Just inside the limit is taken.
	EXPECT_TRUE(calibration::fit(tapped({1, 0, 0.055, 0, 1, 0}), full_hd).accepted);
}

// Each corner is held to the limit on its own: one moves 291.6 px, the two
// beside it 100 px and the one across -91.6 px, all three within 110.1 px.
TEST(CalibrationFit, EachCornerMovedTooFarIsRefusedOnItsOwn)
{
	const struct {
		const char *corner;
		Affine correction;
	} cases[] = {
		{"top left", moving_corners(291.6, 100, -91.6, 100)},
		{"top right", moving_corners(100, 291.6, 100, -91.6)},
		{"bottom right", moving_corners(-91.6, 100, 291.6, 100)},
		{"bottom left", moving_corners(100, -91.6, 100, 291.6)},
	};
	for (const auto &c : cases) {
		Fit f = calibration::fit(tapped(inverse(c.correction)), full_hd);
		EXPECT_FALSE(f.accepted) << c.corner;
		EXPECT_EQ(f.reason, std::string("the correction would move the ") + c.corner +
					    " corner by 291.6 px, more than the limit of 110.1 px (5 % of the output's diagonal)")
			<< c.corner;
		expect_near(f.correction, c.correction, 1e-9, c.corner);
	}
}

// A pen that lands on each target's own pixel, its points taken in the
// terms calibrate fits in, on an output turned every way: the correction
// moves nothing, not even by half a pixel.
TEST(CalibrationFit, APerfectPenGivesExactlyTheIdentity)
{
	const Rect library = {1920, 0, 1920, 1080};
	for (OutputRotation r : {OutputRotation::normal, OutputRotation::left, OutputRotation::inverted, OutputRotation::right}) {
		bool quarter = r == OutputRotation::left || r == OutputRotation::right;
		const Rect to = quarter ? Rect{0, 0, 1080, 1920} : Rect{0, 0, 1920, 1080};
		const OutputMap map(library, to, r);
		std::vector<TargetTaps> taps;
		for (int i = 0; i < calibration::target_count; i++) {
			int tx = calibration::target_pixel(calibration::targets[i].x, to.width);
			int ty = calibration::target_pixel(calibration::targets[i].y, to.height);
			// The library's pixel that the output shows on the target's.
			int u = tx, v = ty;
			if (r == OutputRotation::left)
				u = ty, v = to.width - 1 - tx;
			else if (r == OutputRotation::inverted)
				u = to.width - 1 - tx, v = to.height - 1 - ty;
			else if (r == OutputRotation::right)
				u = to.height - 1 - ty, v = tx;
			int x = -1, y = -1;
			map.map(library.x + u, library.y + v, x, y);
			ASSERT_EQ(x, tx) << rotation_name(r) << ", target " << i + 1;
			ASSERT_EQ(y, ty) << rotation_name(r) << ", target " << i + 1;
			Position at;
			position_on_output(map, library.x + u, library.y + v, at.x, at.y);
			taps.push_back({{calibration::position_of_pixel(tx, to.width), calibration::position_of_pixel(ty, to.height)},
					{at},
					i == calibration::check_target});
		}
		Fit f = calibration::fit(taps, {to.width, to.height});
		ASSERT_TRUE(f.accepted) << rotation_name(r) << ": " << f.reason;
		const Affine &c = f.correction;
		EXPECT_EQ(c, Affine{}) << rotation_name(r) << ": " << c.a << " " << c.b << " " << c.c << " " << c.d << " " << c.e
				       << " " << c.f;
	}
}
