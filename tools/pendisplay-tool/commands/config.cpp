// pendisplay-tool config: lists, gets, sets and resets the keys of the attached pen's profile.
#include "commands/config.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "cli/attach.h"
#include "cli/output.h"
#include "outputs/output_map.h"
#include "outputs/x_screen.h"
#include "pen/library_attach.h"
#include "pen/monitor_choice.h"
#include "pendisplay.h"
#include "pendisplay_diag.h"
#include "profile/profile.h"
#include "profile/profile_file.h"

namespace {

// Turns the command's words into a Request, attaches the pen to learn which profile belongs to it,
// then prints or rewrites that profile. The words are checked before the attach, so a mistyped
// command ends without touching the device. The pen's ids and the output's name together give the
// file's path, and the problems found while loading that file decide whether a write may follow.
// Edits are made on a copy of the profile in memory and reach the disk only through the save at
// the end of change.
struct Request {
	std::string action; // list, get, set, reset
	std::string key;
	std::string value; // set: the words after the key, joined by blanks
};

// Returns false in each case, so a check can report and fail in one return statement.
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
	// Reached only when no key matched; the message lists the valid keys in the order
	// profile::keys() gives them.
	std::string all;
	for (const std::string &k : profile::keys())
		all += (all.empty() ? "" : ", ") + k;
	return usage("unknown key '" + key + "' (the keys: " + all + ")");
}

bool read_request(const std::vector<std::string> &args, Request &r)
{
	r.action = args.empty() ? "list" : args[0];
	size_t n = args.size();
	// No words at all count as list. With n at 0 or 1 the || stops early, so args[1] is read only
	// when it exists.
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
	// Past the count checks, get and set are sure to have a key here; only reset can come without
	// one, which leaves r.key empty and means all keys.
	if (n >= 2) {
		r.key = args[1];
		if (!known_key(r.key))
			return false;
	}
	// Only set can have words past the key. The words "a", "b", "c" after the key become "a b c",
	// with no blank in front of the first.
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
// byte for byte), or the default in words; the pen's own range where its
// maximum (pen_max) is known.
std::string shown(const profile::Profile &p, const std::string &key, int pen_max = 0)
{
	std::string value;
	profile::get(p, key, value);
	if (!profile::is_default(p, key))
		return profile::printable(value);
	if (key == "pressure-range" && pen_max > 0)
		value = std::to_string(p.pressure_min) + " " + std::to_string(pen_max);
	return (value.empty() ? profile::default_text(key) : value) + " (default)";
}

int list(const profile::PenProfile &found, const profile::Profile &p, int pen_max)
{
	FILE *out = tool_out();
	const std::string &path = found.current();
	fprintf(out, "profile: %s%s\n", path.c_str(), access(path.c_str(), F_OK) == 0 ? "" : " (no file yet)");
	fprintf(out, "monitor: %s\n", profile::monitor_words(found).c_str());
	for (const std::string &key : profile::keys())
		fprintf(out, "%s = %s\n", key.c_str(), shown(p, key, pen_max).c_str());
	return exit_done;
}

bool reading(const Request &r)
{
	return r.action == "list" || r.action == "get";
}

// VID:PID in hex, of a model the library takes.
bool read_model(const std::string &text, PenIds &ids)
{
	bool hex = text.size() == 9 && text[4] == ':';
	for (size_t i = 0; hex && i < text.size(); i++)
		hex = i == 4 || isxdigit((unsigned char)text[i]);
	if (!hex)
		return usage("--model wants VID:PID in hex, as lsusb shows them, not '" + text + "'");
	unsigned vendor = std::stoul(text.substr(0, 4), nullptr, 16), product = std::stoul(text.substr(5), nullptr, 16);
	if (!accepted_pen(vendor, product))
		return usage("--model " + text + " is not a pen display the library takes (" + accepted_ids_text() + ")");
	ids = {uint16_t(vendor), uint16_t(product), 0};
	return true;
}

// The pen whose profile it is: the attached one, else for list and get
// the model --model names or the first the library takes, which is said.
// exit_done, or the exit code.
int find_pen(const Request &r, const Options &o, PenIds &ids)
{
	const pendisplay_device_id &first = pendisplay_accepted_devices[0];
	PenIds model = {first.vendor, first.product, 0};
	bool asked = o.has("model");
	if (asked && !reading(r)) {
		usage("--model is for list and get; set and reset change the attached pen's profile");
		return exit_usage;
	}
	if (asked && !read_model(o.text("model"), model))
		return exit_usage;
	// A look needs no pen: no hints for one that is not there.
	bool attached = reading(r) ? attach_library() == 1 : attach_or_explain(false);
	if (!attached && !reading(r))
		return exit_no_device;
	if (attached && !read_attached_pen(ids)) {
		fprintf(stderr, "config: cannot read the pen's ids from %s\n", attached_node().c_str());
		return exit_failed;
	}
	if (attached && (!asked || (ids.vendor == model.vendor && ids.product == model.product)))
		return exit_done;
	if (attached)
		fprintf(stderr, "config: the attached pen is a %04x:%04x; this is the profile of a %04x:%04x pen (--model)\n",
			ids.vendor, ids.product, model.vendor, model.product);
	else if (asked)
		fprintf(stderr, "config: no pen display is attached; this is the profile of a %04x:%04x pen (--model)\n",
			model.vendor, model.product);
	else
		fprintf(stderr,
			"config: no pen display is attached; this is the profile of a %04x:%04x pen, the first model the "
			"library takes (--model VID:PID for another)\n",
			model.vendor, model.product);
	ids = model;
	return exit_done;
}

// The pen's profile files in the folder, for advice.
std::string profiles_of(const PenIds &ids)
{
	std::string prefix = profile::file_name_for(ids.vendor, ids.product, "");
	prefix = prefix.substr(0, prefix.find('@') + 1);
	std::vector<std::string> names;
	if (DIR *d = opendir(profile::folder().c_str())) {
		while (dirent *e = readdir(d)) {
			std::string name = e->d_name;
			if (name.rfind(prefix, 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".conf")
				names.push_back(profile::printable(name));
		}
		closedir(d);
	}
	std::sort(names.begin(), names.end());
	std::string text;
	for (const std::string &n : names)
		text += (text.empty() ? "" : ", ") + n;
	return text.empty() ? "the pen has no profile yet" : "the pen's profiles: " + text;
}

// The monitor the profile is for. Without an output (no X display, say)
// the file would be "unnamed", which the bridge on the desktop does not
// read: a user over ssh would change a file that nothing applies.
bool find_profile(const Options &o, const PenIds &ids, profile::PenProfile &found)
{
	found = profile::find_pen_profile(ids, "config", o.text("output"));
	if (!found.connector.empty())
		return true;
	std::string why = library_has_monitor() ? "RandR and the library's xrandr line name no output at the library's "
						  "monitor"
						: missing_monitor_reason(choose_monitor());
	fprintf(stderr, "config: no output is named for the pen (%s): give --output NAME, the output the bridge maps the pen "
			"onto; %s\n",
		why.c_str(), profiles_of(ids).c_str());
	return false;
}

// An output RandR does not list is taken, for a monitor not plugged in
// yet, and said; where RandR cannot be asked, a name with no profile yet
// (a typo, perhaps) is said.
void check_output(const std::string &requested, const std::string &path, const Request &r)
{
	XScreen x;
	if (x.open("config")) {
		std::string problem = output_problem(x.outputs(), requested);
		if (!problem.empty())
			fprintf(stderr, "config: --output %s: %s; its profile is %s all the same, for when it is connected\n",
				requested.c_str(), problem.c_str(), reading(r) ? "shown" : "written");
		return;
	}
	if (access(path.c_str(), F_OK) != 0)
		fprintf(stderr,
			"config: --output %s: no profile for it yet, and RandR cannot be asked whether there is such an "
			"output (no X display)\n",
			requested.c_str());
}

int change(const Request &r, const std::string &path, profile::Profile p, int pressure_max)
{
	if (r.action == "set") {
		std::string error;
		if (!profile::set_for_pen(p, r.key, r.value, pressure_max, error)) {
			fprintf(stderr, "config: %s\n", error.c_str());
			return exit_usage;
		}
	} else if (r.key.empty()) {
		p = profile::Profile();
	} else {
		profile::reset(p, r.key);
	}
	// A reset takes the key's lines out, those that were not taken too.
	std::vector<std::string> cleared;
	if (r.action == "reset")
		cleared = r.key.empty() ? profile::keys() : std::vector<std::string>{r.key};
	std::string error;
	if (!profile::save(path, p, error, cleared)) {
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
	PenIds ids;
	int found = find_pen(r, o, ids);
	if (found != exit_done)
		return found;
	if (profile::folder().empty()) {
		fprintf(stderr, "config: no folder for the profile: set HOME or XDG_CONFIG_HOME\n");
		return exit_failed;
	}
	profile::PenProfile pen_profile;
	if (!find_profile(o, ids, pen_profile))
		return exit_no_monitor;
	// list and get only read: the connector's file is shown as it is.
	if (reading(r) && !pen_profile.old_path.empty())
		fprintf(stderr, "config: profile %s is taken over as %s, the monitor's, by the next program that writes or "
				"applies it\n",
			pen_profile.old_path.c_str(), pen_profile.path.c_str());
	if (!reading(r))
		profile::take_over(pen_profile, "config");
	std::string path = pen_profile.current();
	if (o.has("output"))
		check_output(o.text("output"), path, r);
	std::vector<profile::Problem> problems;
	profile::Profile p = profile::load(path, problems);
	say_problems(path, problems);
	if (r.action == "list")
		return list(pen_profile, p, ids.pressure_max);
	if (r.action == "get") {
		fprintf(tool_out(), "%s\n", shown(p, r.key, ids.pressure_max).c_str());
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
const OptionSpec model_option = {"model", ValueKind::text, "VID:PID",
				 "list and get without a pen attached: this model's profile (default: the first the "
				 "library takes)"};

} // namespace

const CommandSpec config_command = {
	"config",
	run,
	"config [list | get KEY | set KEY VALUE | reset [KEY]] [--output NAME] [--model VID:PID]",
	"  Show or change the attached pen's profile, the file the bridge reads and\n"
	"  applies while it runs: one a pen and monitor in ~/.config/pendisplay/,\n"
	"  named for the monitor's EDID, else for its output (see the manual).\n"
	"  Without a pen, list and get show the profile of the first model the\n"
	"  library takes, or of --model's.\n"
	"  The keys: output, rotation, calibration, pressure-curve, pressure-range,\n"
	"  tip-threshold, proximity-timeout. A value is checked as the bridge checks\n"
	"  it and written on its key's line, the rest of the file kept, through a\n"
	"  temporary file and a rename. reset replaces a broken file, keeping it as\n"
	"  NAME.broken.",
	{output_option, model_option},
	0,
	8,
};
