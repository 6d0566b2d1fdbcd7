// Which profile file the settings edit: the pen's, on the output the bridge maps it onto.
#ifndef PENDISPLAY_SETTINGS_PEN_PROFILE_H
#define PENDISPLAY_SETTINGS_PEN_PROFILE_H

#include <string>

#include "pen_feed.h"

// As calibrate and the bridge name it: the output RandR shows at the library's monitor.
std::string pen_profile_path(const PenIds &ids);

#endif
