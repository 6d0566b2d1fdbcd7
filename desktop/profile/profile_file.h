// Which file is the pen's profile: one rule for the bridge, calibrate, config, doctor and the settings window.
#ifndef PENDISPLAY_DESKTOP_PROFILE_PROFILE_FILE_H
#define PENDISPLAY_DESKTOP_PROFILE_PROFILE_FILE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compositors/compositor.h"
#include "outputs/monitor_identity.h"
#include "outputs/output_map.h"
#include "outputs/x_screen.h"
#include "pen/attached_pen.h"

namespace profile {

// The output the pen's profile is for: requested when one is asked
// for (--output), else the output RandR shows at the library's rectangle
// (the first, when outputs are mirrored there), else the name of the
// library's own xrandr line, asked of listing only then; empty when the
// library found no monitor.
std::string output_for_pen(const Rect &library, const std::vector<XOutput> &outputs, const std::string &requested,
			   const std::function<std::string()> &listing);
// That output for the library's monitor now, RandR asked on DISPLAY (who
// names the asker in the X server's complaints).
std::string pen_output(const char *who, const std::string &requested = "");

// The compositor's outputs and the monitors it says are on them.
std::vector<ConnectedMonitor> connected_monitors(const std::vector<CompositorOutput> &outputs);

// The pen's profile: the file named for the monitor where its EDID tells
// which it is, so that the profile follows it from connector to connector;
// named for the connector where there is no EDID, or where another
// connected monitor has the same identity (two monitors of one model with
// no serial), as before monitors were told apart.
struct PenProfile {
	std::string path;          // the file to write and apply
	std::string connector;     // the output it is for; empty: none named
	MonitorIdentity monitor;   // the monitor's identity when the file is named for it
	std::string connector_why; // why the file is named for the connector: "no EDID", ...
	// The file named for the connector, there while path is not: the
	// profile as it was kept before, which take_over() moves to path.
	std::string old_path;
	// The file that holds the profile now.
	const std::string &current() const { return old_path.empty() ? path : old_path; }
};

// "2f52:6621@monitor-GSM-LG_ULTRAFINE-0001E240.conf": each part with
// anything but letters, digits and ". _ +" made '_' (so that '-' parts
// them and no connector's name looks like it), the serial left out when
// the monitor has none, bounded in length.
std::string monitor_file_name(uint16_t vendor, uint16_t product, const MonitorIdentity &monitor);
// The file for a pen on connector, among the connected monitors.
PenProfile profile_for(uint16_t vendor, uint16_t product, const std::string &connector,
		       const std::vector<ConnectedMonitor> &connected);
// Renames the old file to path, where one is to be taken over, without
// ever replacing a file there, and says so once on standard error as who;
// when that fails it says why and the old file stays the profile.
void take_over(PenProfile &p, const char *who);
// "LNX Linux XGA on Virtual-1", "HDMI-1 (no EDID)", for people.
std::string monitor_words(const PenProfile &p);

// The profile for the library's monitor: under a compositor the bridge
// knows (and that answers) its output at the library's rectangle and the
// identities it tells, else X's as output_for_pen() chooses.
// x_monitors: the monitors RandR tells on X's outputs.
PenProfile pen_profile(uint16_t vendor, uint16_t product, const Rect &library, const std::vector<XOutput> &outputs,
		       const std::vector<ConnectedMonitor> &x_monitors, Compositor *compositor,
		       const std::string &requested, const std::function<std::string()> &listing);
// The same with RandR asked on x.
PenProfile pen_profile(uint16_t vendor, uint16_t product, const Rect &library, const XScreen &x,
		       Compositor *compositor, const std::string &requested,
		       const std::function<std::string()> &listing);
// That profile now, RandR asked on DISPLAY and the session's compositor
// asked, as who; nothing taken over.
PenProfile find_pen_profile(const PenIds &ids, const char *who, const std::string &requested = "");
// The pen's profile file for a program that writes it: found, and taken over.
std::string pen_file(const PenIds &ids, const char *who, const std::string &requested = "");

} // namespace profile

#endif
