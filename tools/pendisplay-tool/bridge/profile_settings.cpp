// The bridge's settings from the pen's profile and its command line: the options given win, and say so.
#include "bridge/profile_settings.h"

namespace {

// Goes by the option's name, not its value, so an option given with its default value still counts
// as given.
bool given(const BridgeSettings &s, const char *option)
{
	return s.given.count(option) != 0;
}

// Records a conflict only when the option was given and the profile's key is not at its default;
// otherwise there is nothing to win over.
void overrides(ProfileSettings &out, const profile::Profile &p, const BridgeSettings &s, const char *key,
	       const char *option, const std::string &value)
{
	if (!given(s, option) || profile::is_default(p, key))
		return;
	std::string theirs;
	profile::get(p, key, theirs);
	out.overridden.push_back({key, std::string("--") + option + " " + value + " wins over the profile's " + key +
					       " " + theirs});
}

} // namespace

ProfileSettings profile_settings(const profile::Profile &p, const BridgeSettings &s, int device_max)
{
	ProfileSettings out;
	out.map = {p.calibration, p.rotation};

	bool own_threshold = given(s, "tip-threshold");
	int threshold = own_threshold ? s.tip_threshold : p.tip_threshold;
	out.feel = feel_of(p, device_max, threshold);
	std::string problem = profile::threshold_problem(p, threshold, device_max);
	// A threshold that fails the check is not clamped: the feel is worked out again with -1, and
	// the message takes its minimum from that second feel.
	if (!problem.empty()) {
		out.feel = feel_of(p, device_max, -1);
		out.problem = (own_threshold ? "--tip-threshold: " : "the profile's ") + problem +
			      "; touching above the range's minimum " + std::to_string(out.feel.min) + " instead";
	}
	overrides(out, p, s, "tip-threshold", "tip-threshold", std::to_string(s.tip_threshold));

	bool own_timeout = given(s, "proximity-timeout");
	// A negative timeout in the profile sets none. Without the option, a profile's 200 gives 200,
	// while -1 leaves the value in s.
	out.proximity_timeout_ms = own_timeout || p.proximity_timeout_ms < 0 ? s.proximity_timeout_ms
									     : p.proximity_timeout_ms;
	overrides(out, p, s, "proximity-timeout", "proximity-timeout", std::to_string(s.proximity_timeout_ms));

	out.output = s.output.empty() ? p.output : s.output;
	out.output_from_profile = s.output.empty() && !p.output.empty();
	if (!s.output.empty())
		overrides(out, p, s, "output", "output", s.output);
	return out;
}

std::string option_threshold_problem(const BridgeSettings &s, int device_max)
{
	if (!given(s, "tip-threshold"))
		return "";
	// A default profile is passed so that the pen profile's own settings have no part in this
	// check.
	return profile::threshold_problem(profile::Profile(), s.tip_threshold, device_max);
}
