// Which file is the pen's profile: one rule for the bridge, calibrate, config, doctor and the settings window.
#ifndef PENDISPLAY_DESKTOP_PROFILE_PROFILE_FILE_H
#define PENDISPLAY_DESKTOP_PROFILE_PROFILE_FILE_H

#include <functional>
#include <string>
#include <vector>

#include "outputs/output_map.h"
#include "outputs/x_screen.h"
#include "pen/attached_pen.h"

namespace profile {

// The output the pen's profile is named for: requested when one is asked
// for (--output), else the output RandR shows at the library's rectangle
// (the first, when outputs are mirrored there), else the name of the
// library's own xrandr line, asked of listing only then; empty when the
// library found no monitor.
std::string output_for_pen(const Rect &library, const std::vector<XOutput> &outputs, const std::string &requested,
			   const std::function<std::string()> &listing);
// That output for the library's monitor now, RandR asked on DISPLAY (who
// names the asker in the X server's complaints).
std::string pen_output(const char *who, const std::string &requested = "");
// The pen's profile file, named for that output.
std::string pen_file(const PenIds &ids, const char *who, const std::string &requested = "");

} // namespace profile

#endif
