// The library's point onto the output through the profile's calibration and turn.
#ifndef PENDISPLAY_DESKTOP_OUTPUTS_POINT_MAP_H
#define PENDISPLAY_DESKTOP_OUTPUTS_POINT_MAP_H

#include "outputs/output_map.h"
#include "profile/profile.h"

// What the profile adds to the output's own mapping.
struct ProfileMap {
	profile::Affine calibration;
	profile::Rotation rotation = profile::Rotation::normal;
	bool plain() const { return calibration == profile::Affine() && rotation == profile::Rotation::normal; }
	bool operator==(const ProfileMap &) const = default;
};

// A desktop pixel for the library's point: its position within the output
// as the output shows it (0..1 each way, turned with the output), then the
// calibration, then the profile's turn, then the output's pixels. A plain
// profile is the output map itself; an inactive map leaves the point alone.
void map_point(const OutputMap &map, const ProfileMap &profile_map, int x, int y, int &out_x, int &out_y);
// The first step of that: where the library's point lies within the output
// as the output shows it, 0..1 each way (the library's pixel by its centre,
// its first and last pixels the edges), turned with the output: the pixel
// p of a side of n pixels turned is the pixel n - 1 - p. calibrate fits its
// taps in these terms, so that the bridge applies the fit in the very
// terms it was made in. The map must be active.
void position_on_output(const OutputMap &map, int x, int y, double &fx, double &fy);
// Where the bridge puts the library's point with no calibration, 0..1 each
// way: turned with the output, then by the profile's rotation. calibrate
// shows its targets on the output as the user sees it and fits its taps
// in these terms.
void position_shown(const OutputMap &map, profile::Rotation rotation, int x, int y, double &fx, double &fy);
// The calibration that, applied before the profile's rotation as the bridge
// applies it, moves every point as the correction shown moves it after the
// rotation: a correction fitted on position_shown() saved in the bridge's
// terms, so that the bridge turns the pen once.
profile::Affine calibration_before_turn(const profile::Affine &shown, profile::Rotation rotation);

#endif
