// pendisplay-tool config: lists, gets, sets and resets the keys of the attached pen's profile.
#include "commands/config.h"

#include <unistd.h>

#include "cli/attach.h"
#include "cli/output.h"
#include "pendisplay.h"
#include "profile/profile.h"
#include "profile/profile_file.h"

namespace {

struct Request {
	std::string action; // list, get, set, reset
	std::string key;
	std::string value; // set: the words after the key, joined by blanks
};

bool usage(const std::string &what)
{
	fprintf(stderr, "config: %s\n", what.c_str());
	return false;
}

bool known_key(const std::string &key)
{
	for (const std::string &k : profile::keys())
		if (k == key)
			return true;
	std::string all;
	for (const std::string &k : profile::keys())
		all += (all.empty() ? "" : ", ") + k;
	return usage("unknown key '" + key + "' (the keys: " + all + ")");
}

bool read_request(const std::vector<std::string> &args, Request &r)
{
	r.action = args.empty() ? "list" : args[0];
	size_t n = args.size();
	if (r.action == "list")
		return n <= 1 || usage("list takes nothing more, not '" + args[1] + "'");
	if (r.action == "get" && n != 2)
		return usage("give one key: config get KEY");
	if (r.action == "set" && n < 3)
		return usage("give a key and its value: config set KEY VALUE");
	if (r.action == "reset" && n > 2)
		return usage("give one key or none: config reset [KEY]");
	if (r.action != "get" && r.action != "set" && r.action != "reset")
		return usage("give list, get KEY, set KEY VALUE or reset [KEY], not '" + r.action + "'");
	if (n >= 2) {
		r.key = args[1];
		if (!known_key(r.key))
			return false;
	}
	for (size_t i = 2; i < n; i++)
		r.value += (i > 2 ? " " : "") + args[i];
	return true;
}

void say_problems(const std::string &path, const std::vector<profile::Problem> &problems)
{
	for (const profile::Problem &p : problems)
		if (p.line > 0)
			fprintf(stderr, "config: %s line %d: %s\n", path.c_str(), p.line, p.text.c_str());
		else
			fprintf(stderr, "config: %s\n", p.text.c_str());
}

// What get and list show: the value (escaped: it may come from the file
// byte for byte), or the default in words.
std::string shown(const profile::Profile &p, const std::string &key)
{
	std::string value;
	profile::get(p, key, value);
	if (!profile::is_default(p, key))
		return profile::printable(value);
	return (value.empty() ? profile::default_text(key) : value) + " (default)";
}

int list(const std::string &path, const profile::Profile &p)
{
	FILE *out = tool_out();
	fprintf(out, "profile: %s%s\n", path.c_str(), access(path.c_str(), F_OK) == 0 ? "" : " (no file yet)");
	for (const std::string &key : profile::keys())
		fprintf(out, "%s = %s\n", key.c_str(), shown(p, key).c_str());
	return exit_done;
}

int change(const Request &r, const std::string &path, profile::Profile p, int pressure_max)
{
	if (r.action == "set") {
		std::string error;
		if (!profile::set(p, r.key, r.value, error)) {
			fprintf(stderr, "config: %s\n", error.c_str());
			return exit_usage;
		}
		std::string problem = profile::range_problem(p, pressure_max);
		if (problem.empty())
			problem = profile::threshold_problem(p, p.tip_threshold, pressure_max);
		if (!problem.empty()) {
			fprintf(stderr, "config: %s\n", problem.c_str());
			return exit_usage;
		}
	} else if (r.key.empty()) {
		p = profile::Profile();
	} else {
		profile::reset(p, r.key);
	}
	std::string error;
	if (!profile::save(path, p, error)) {
		fprintf(stderr, "config: %s\n", error.c_str());
		return exit_failed;
	}
	if (r.key.empty())
		fprintf(tool_out(), "%s: every key reset\n", path.c_str());
	else
		fprintf(tool_out(), "%s: %s = %s\n", path.c_str(), r.key.c_str(), shown(p, r.key).c_str());
	return exit_done;
}

// Every key reset where the file cannot be edited in place: it goes aside
// (NAME.broken), the defaults in its stead.
int replace_broken(const std::string &path, const std::vector<profile::Problem> &problems)
{
	std::string copy, error;
	if (!profile::replace(path, profile::Profile(), copy, error)) {
		fprintf(stderr, "config: %s\n", error.c_str());
		return exit_failed;
	}
	if (!copy.empty())
		fprintf(stderr, "config: %s %s (above): it is kept as %s and replaced by the defaults\n", path.c_str(),
			profile::unreadable(problems) ? "cannot be read" : "has lines that are not taken", copy.c_str());
	fprintf(tool_out(), "%s: every key reset\n", path.c_str());
	return exit_done;
}

int run(const Options &o)
{
	Request r;
	if (!read_request(o.args, r))
		return exit_usage;
	if (!attach_or_explain(false))
		return exit_no_device;
	PenIds ids;
	if (!read_attached_pen(ids)) {
		fprintf(stderr, "config: cannot read the pen's ids from %s\n", attached_node().c_str());
		return exit_failed;
	}
	std::string path = profile::pen_file(ids, "config", o.has("output") ? o.text("output") : "");
	if (profile::folder().empty()) {
		fprintf(stderr, "config: no folder for the profile: set HOME or XDG_CONFIG_HOME\n");
		return exit_failed;
	}
	std::vector<profile::Problem> problems;
	profile::Profile p = profile::load(path, problems);
	say_problems(path, problems);
	if (r.action == "list")
		return list(path, p);
	if (r.action == "get") {
		fprintf(tool_out(), "%s\n", shown(p, r.key).c_str());
		return exit_done;
	}
	if (r.action == "reset" && r.key.empty() && profile::broken(problems))
		return replace_broken(path, problems);
	// set and reset KEY edit the file in place: one they cannot read is
	// left alone.
	if (profile::unreadable(problems)) {
		fprintf(stderr, "config: nothing is written: %s changes the file in place and cannot read it; config reset "
				"replaces it by the defaults and keeps it beside\n",
			r.action.c_str());
		return exit_failed;
	}
	return change(r, path, p, ids.pressure_max);
}

const OptionSpec output_option = {"output", ValueKind::text, "NAME",
				  "the profile of this output (default: the library's choice)"};

} // namespace

const CommandSpec config_command = {
	"config",
	run,
	"config [list | get KEY | set KEY VALUE | reset [KEY]] [--output NAME]",
	"  Show or change the attached pen's profile, the file the bridge reads and\n"
	"  applies while it runs: one a pen and output in ~/.config/pendisplay/.\n"
	"  The keys: output, rotation, calibration, pressure-curve, pressure-range,\n"
	"  tip-threshold, proximity-timeout. A value is checked as the bridge checks\n"
	"  it and written on its key's line, the rest of the file kept, through a\n"
	"  temporary file and a rename. reset replaces a broken file, keeping it as\n"
	"  NAME.broken.",
	{output_option},
	0,
	8,
};
