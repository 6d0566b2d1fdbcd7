// The profile file the settings edit, named as calibrate and the bridge name it.
#include "pen_profile.h"

#include "bridge/output_map.h"
#include "common/monitor_choice.h"
#include "follow/x_screen.h"
#include "profile/profile.h"

std::string pen_profile_path(const PenIds &ids)
{
	XScreen x;
	std::vector<XOutput> outputs;
	if (x.open("pendisplay-settings"))
		outputs = x.outputs();
	MonitorGeometry g = library_geometry();
	OutputChoice c = choose_output({int(g.x), int(g.y), int(g.width), int(g.height)}, outputs, "");
	return profile::path_for(ids.vendor, ids.product, c.name);
}
