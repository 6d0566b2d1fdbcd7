// Which file is the pen's profile: named for the output the pen maps onto without one.
#include "profile/profile_file.h"

#include "pen/monitor_choice.h"
#include "profile/profile.h"

namespace profile {

std::string output_for_pen(const Rect &library, const std::vector<XOutput> &outputs, const std::string &requested,
			   const std::function<std::string()> &listing)
{
	if (!requested.empty())
		return requested;
	std::string name = choose_output(library, outputs, "").name;
	// RandR names nothing there (no X server, a layout it no longer
	// shows): the line the library itself took.
	if (name.empty() && !library.empty())
		name = listing();
	return name;
}

std::string pen_output(const char *who, const std::string &requested)
{
	std::vector<XOutput> outputs;
	XScreen x;
	if (requested.empty() && x.open(who))
		outputs = x.outputs();
	return output_for_pen(library_geometry(), outputs, requested, [] { return choose_monitor().chosen_output; });
}

std::string pen_file(const PenIds &ids, const char *who, const std::string &requested)
{
	return path_for(ids.vendor, ids.product, pen_output(who, requested));
}

} // namespace profile
