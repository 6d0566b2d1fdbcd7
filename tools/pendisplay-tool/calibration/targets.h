// Where calibrate shows its targets: four near the corners, then one in the middle to check the fit.
#ifndef PENDISPLAY_TOOL_CALIBRATION_TARGETS_H
#define PENDISPLAY_TOOL_CALIBRATION_TARGETS_H

#include <cmath>

#include "calibration/fit.h"

namespace calibration {

// A tenth in from each edge: far enough apart to fix scale and shear, far
// enough from the bezel for the pen to reach.
inline constexpr Position targets[] = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.5, 0.5}};
inline constexpr int target_count = 5;
inline constexpr int check_target = 4; // the last: fitted on by none

// The pixel a target is drawn on, within an output of that many pixels.
inline int target_pixel(double share, int pixels)
{
	return static_cast<int>(std::floor(share * pixels));
}

// Where a target stands within the output: its pixel's centre. The bridge
// takes the corrected position down to a whole pixel, so aiming at the
// centre puts the pen on the target's pixel with half a pixel to spare
// either way.
inline double position_of_pixel(int pixel, int pixels)
{
	return (pixel + 0.5) / pixels;
}

} // namespace calibration

#endif
