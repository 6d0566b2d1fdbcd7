// The pressure feel: the curve, the usable range and the tip threshold, as tables.
#include <gtest/gtest.h>

#include "profile/pressure_feel.h"

using profile::Curve;

TEST(PressureCurve, KnownCurvesAtKnownPoints)
{
	const Curve identity{0, 0, 1, 1}, ease_in{0.42, 0, 1, 1}, ease_out{0, 0, 0.58, 1}, soft{0, 0.6, 0.4, 1},
		firm{0.6, 0, 1, 0.4}, flat_ends{1, 0, 0, 1};
	struct {
		const char *name;
		Curve curve;
		double x, y;
	} cases[] = {
		{"identity", identity, 0.25, 0.25},
		{"identity", identity, 0.5, 0.5},
		{"identity", identity, 0.9, 0.9},
		// The well-known ease curves: y(0.5) from their t.
		{"ease-in", ease_in, 0.5, 0.3153},
		{"ease-out", ease_out, 0.5, 0.6847},
		{"soft", soft, 0.25, 0.6989},
		{"firm", firm, 0.75, 0.3011},
		// Flat ends: barely rising near 0 and near 1, steep in the middle.
		{"flat ends", flat_ends, 0.5, 0.5},
		{"flat ends", flat_ends, 0.05, 0.0009},
	};
	for (auto &c : cases)
		EXPECT_NEAR(curve_at(c.curve, c.x), c.y, 5e-4) << c.name << " at " << c.x;
	for (const Curve &c : {identity, ease_in, ease_out, soft, firm, flat_ends}) {
		EXPECT_EQ(curve_at(c, 0), 0);
		EXPECT_EQ(curve_at(c, 1), 1);
		EXPECT_EQ(curve_at(c, -0.5), 0) << "below the range reads 0";
		EXPECT_EQ(curve_at(c, 1.5), 1) << "above it reads 1";
	}
}

TEST(PressureCurve, NeverTurnsBackForAnyControlPoints)
{
	const double steps[] = {0, 0.1, 0.5, 0.9, 1};
	for (double x1 : steps)
		for (double y1 : steps)
			for (double x2 : steps)
				for (double y2 : steps) {
					Curve c{x1, y1, x2, y2};
					double last = 0;
					for (int i = 0; i <= 200; i++) {
						double y = curve_at(c, i / 200.0);
						ASSERT_GE(y, last - 1e-12) << x1 << " " << y1 << " " << x2 << " " << y2 << " at "
									   << i / 200.0;
						ASSERT_LE(y, 1);
						last = y;
					}
				}
}

TEST(PressureFeel, RangeStretchesOntoTheWholeAxis)
{
	PressureFeel worn;
	worn.min = 40;
	worn.max = 1500;
	PressureFeel plain; // the axis's own range
	PressureFeel soft = worn;
	soft.curve = {0, 0.6, 0.4, 1};
	struct {
		const char *name;
		PressureFeel feel;
		int raw, axis_max, pressure;
	} cases[] = {
		{"plain", plain, 0, 2047, 0},
		{"plain", plain, 1000, 2047, 1000},
		{"plain", plain, 2047, 2047, 2047},
		{"plain, past the axis", plain, 9000, 2047, 2047},
		{"plain, negative", plain, -5, 2047, 0},
		{"worn, below the minimum", worn, 30, 2047, 0},
		{"worn, at the minimum", worn, 40, 2047, 0},
		{"worn, in the middle", worn, 1000, 2047, 1346},
		{"worn tip at its maximum gets full pressure", worn, 1500, 2047, 2047},
		{"worn, beyond", worn, 2047, 2047, 2047},
		{"worn, a wider axis", worn, 1000, 65535, 43092},
		{"soft curve on the worn range", soft, 405, 2047, 1431},
	};
	for (auto &c : cases)
		EXPECT_EQ(feel_pressure(c.feel, c.raw, c.axis_max), c.pressure) << c.name << " raw " << c.raw;
}

TEST(PressureFeel, TouchByTheRawThreshold)
{
	profile::Profile p;
	struct {
		int min, max, threshold; // the profile's range and threshold, -1 for the defaults
		int raw;
		bool touching;
	} cases[] = {
		{0, -1, -1, 0, false},
		{0, -1, -1, 1, true},
		{40, 1500, -1, 40, false},
		{40, 1500, -1, 41, true},
		{0, -1, 500, 500, false},
		{0, -1, 500, 501, true},
		{40, 1500, 10, 20, true},
	};
	for (auto &c : cases) {
		p.pressure_min = c.min;
		p.pressure_max = c.max;
		PressureFeel f = feel_of(p, 2047, c.threshold);
		EXPECT_EQ(feel_touching(f, c.raw), c.touching)
			<< "range " << c.min << ".." << c.max << " threshold " << c.threshold << " raw " << c.raw;
	}
	p.pressure_max = -1;
	EXPECT_EQ(feel_of(p, 2047, -1).max, 2047) << "no range: the pen's own";
}

// libinput takes a pen to touch from its pressure above 5 % of the axis
// (and lets go below 1 %): the least touching pressure is above that, on any
// axis, and never beyond the axis.
TEST(TouchPressure, FloorIsAboveLibinputsTipOnEveryAxis)
{
	for (int axis_max = 1; axis_max <= 65535; axis_max++) {
		int floor = tip_floor(axis_max);
		ASSERT_GT(floor, axis_max * 0.05) << "axis 0.." << axis_max;
		ASSERT_LE(floor, axis_max) << "axis 0.." << axis_max;
	}
	EXPECT_EQ(tip_floor(2047), 103);
	EXPECT_EQ(tip_floor(65535), 3277);
}

// 0 while not touching; from the floor at the first touching level to the
// axis's top at the range's, whichever of the threshold and the range's
// minimum starts the touch.
TEST(TouchPressure, ZeroUntilTheTipThenFromTheFloor)
{
	PressureFeel plain;
	PressureFeel threshold = plain;
	threshold.threshold = 500;
	PressureFeel range; // the profile's tip-threshold left to the range's minimum
	range.min = range.threshold = 100;
	range.max = 1500;
	PressureFeel both = range; // a threshold above the range's minimum
	both.threshold = 500;
	PressureFeel low = range; // a threshold below it
	low.threshold = 10;
	PressureFeel soft = both;
	soft.curve = {0, 0.6, 0.4, 1};
	struct {
		const char *name;
		PressureFeel feel;
		int raw, pressure;
	} cases[] = {
		{"plain, not touching", plain, 0, 0},
		{"plain, the least pressure", plain, 1, 104},
		{"plain, half", plain, 1024, 1075},
		{"plain, full", plain, 2047, 2047},
		{"threshold 500, below", threshold, 300, 0},
		{"threshold 500, just below", threshold, 499, 0},
		{"threshold 500, at", threshold, 500, 0},
		{"threshold 500, first touching level", threshold, 501, 104},
		{"threshold 500, full", threshold, 2047, 2047},
		{"range 100..1500, at its minimum", range, 100, 0},
		{"range 100..1500, first touching level", range, 101, 104},
		{"range 100..1500, at its top", range, 1500, 2047},
		{"range 100..1500, beyond", range, 2000, 2047},
		{"range and threshold 500, below", both, 300, 0},
		{"range and threshold 500, first touching level", both, 501, 105},
		{"range and threshold 500, at the range's top", both, 1500, 2047},
		{"threshold 10 under range 100: touching, least pressure", low, 50, 103},
		{"threshold 10 under range 100: the range's minimum", low, 100, 103},
		{"soft curve from the threshold", soft, 501, 204},
		{"soft curve, at the top", soft, 1500, 2047},
	};
	for (auto &c : cases)
		EXPECT_EQ(touch_pressure(c.feel, c.raw, 2047), c.pressure) << c.name << " raw " << c.raw;
	EXPECT_EQ(touch_pressure(plain, 1, 0), 0) << "no axis";
}

// The written pressure never falls while the raw pressure rises, and is
// above libinput's tip exactly where the bridge touches.
TEST(TouchPressure, RisesWithTheRawPressureAndAgreesWithTheTouch)
{
	PressureFeel feels[4];
	feels[1].threshold = 500;
	feels[2].min = feels[2].threshold = 100, feels[2].max = 1500;
	feels[3] = feels[2];
	feels[3].threshold = 700, feels[3].curve = {0.6, 0, 1, 0.4};
	for (int axis_max : {1, 255, 2047, 65535})
		for (const PressureFeel &f : feels) {
			int last = 0;
			for (int raw = 0; raw <= 2100; raw++) {
				int p = touch_pressure(f, raw, axis_max);
				ASSERT_GE(p, last) << "axis " << axis_max << " raw " << raw;
				ASSERT_EQ(p > axis_max * 0.05, feel_touching(f, raw)) << "axis " << axis_max << " raw " << raw;
				last = p;
			}
		}
}
