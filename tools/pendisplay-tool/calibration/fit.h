// The calibration fit: the pen's taps on known targets into an affine correction, or a refusal in words.
#ifndef PENDISPLAY_TOOL_CALIBRATION_FIT_H
#define PENDISPLAY_TOOL_CALIBRATION_FIT_H

#include <string>
#include <vector>

#include "profile/profile.h"

namespace calibration {

// A position within the output, from 0 to 1 each way (0,0 the top left
// corner as the desktop shows it).
struct Position {
	double x = 0, y = 0;
};

// One target and the pen-down samples taken on it. A check target is not
// fitted on: it shows whether the correction holds away from the others.
struct TargetTaps {
	Position target;
	std::vector<Position> samples;
	bool check = false;
};

// The output's size in pixels, for the residuals and the limits.
struct OutputSize {
	int width = 0, height = 0;
};

// A correction may move a corner of the output by at most this share of
// the output's diagonal: parallax and a panel mounted a little off move it
// by a few pixels, a correction of a tenth of the screen is a tap missed.
inline constexpr double corner_limit_share = 0.05;
// Each target, the check included, must land within this share of the
// diagonal once corrected, or the taps do not fit an affine map.
inline constexpr double residual_limit_share = 0.01;

struct Fit {
	bool accepted = false;
	std::string reason;           // why it was refused, in words
	profile::Affine correction;   // measured position -> where it should be
	std::vector<double> residual; // per target, in pixels, after the correction
	std::vector<Position> median; // per target, the median of its samples
};

// The median of each coordinate on its own, so one stray sample at the
// start or the end of a tap does not move it.
Position median_of(const std::vector<Position> &samples);
Position apply(const profile::Affine &a, Position p);
// Least squares over the targets that are not checks (three at least).
Fit fit(const std::vector<TargetTaps> &targets, OutputSize size);

} // namespace calibration

#endif
