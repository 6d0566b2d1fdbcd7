// The profile file the settings edit, named as calibrate and the bridge name it.
#include "pen_profile.h"

#include "outputs/output_map.h"
#include "pen/monitor_choice.h"
#include "outputs/x_screen.h"
#include "profile/profile.h"

std::string pen_profile_path(const PenIds &ids)
{
	XScreen x;
	std::vector<XOutput> outputs;
	if (x.open("pendisplay-settings"))
		outputs = x.outputs();
	Rect library = library_geometry();
	std::string name = choose_output(library, outputs, "").name;
	// As the bridge names it when RandR names nothing there.
	if (name.empty() && !library.empty())
		name = choose_monitor().chosen_output;
	return profile::path_for(ids.vendor, ids.product, name);
}
