// pendisplay-tool doctor: every hidraw node, its permissions and users, the udev rule, the display.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "bridge/session_follower.h"
#include "commands/doctor.h"
#include "pen/kernel_nodes.h"
#include "compositors/wayland_mapping.h"
#include "cli/attach.h"
#include "cli/json.h"
#include "pen/library_attach.h"
#include "pen/monitor_choice.h"
#include "cli/output.h"
#include "compositors/compositor.h"
#include "pen/bridge_presence.h"
#include "pen/bridge_startup.h"
#include "pen/hidraw_arrivals.h"
#include "pendisplay_diag.h"
#include "profile/profile.h"
#include "profile/profile_file.h"

namespace {

// Surveys the system into one Findings and prints it as text or as one line of JSON, with an exit
// code that says whether the pen works now. examine gathers the facts in a fixed order, because
// later steps read what earlier ones stored: the attached node leads to the profile, and the
// profile's output to where the bridge maps the pen. advise then turns the facts into sentences
// and a verdict, and the printers only read the result. A fact that could not be had leaves its
// field at the default, and the survey goes on.
struct Holder {
	int pid;
	std::string command;
};

// One hidraw node, filled by from_sysfs, from_node and from_file in that order. ids_known tells
// ids that were read from the zeros the fields start with, so test it before using vendor or
// product.
struct NodeReport {
	std::string node; // /dev/hidrawN
	int number = -1;
	unsigned vendor = 0, product = 0;
	bool ids_known = false;
	std::string name;
	bool accepted = false;
	// Tells whether the node opened for reading and writing, as from_node tries it; the text is
	// compared with "ok" elsewhere, so that word must not change alone.
	std::string open_result; // "ok" or the errno text
	bool has_file = false;
	std::string owner, group, mode;
	int uaccess = -1; // 1 tagged, 0 not, -1 unknown (no udev database)
	std::string driver;
	std::vector<Holder> holders;
	// The kernel's own input nodes of a pen display, and who holds them back.
	struct Input {
		std::string node;
		NodeHold hold;
		std::string why;
	};
	std::vector<Input> inputs;
};

// Returns the first line without its newline, cut at 255 characters by the buffer. A file that
// cannot be opened or is empty gives an empty string, the same as an empty line.
std::string read_line(const std::string &path)
{
	std::string text;
	if (FILE *f = fopen(path.c_str(), "re")) {
		char line[256];
		if (fgets(line, sizeof line, f))
			text = line;
		fclose(f);
	}
	while (!text.empty() && text.back() == '\n')
		text.pop_back();
	return text;
}

// Processes other than this one with the node open.
std::vector<Holder> holders_of(const std::string &node)
{
	// Found by comparing the link behind every readable /proc/PID/fd entry with the node's path,
	// so the node must be given as the link shows it, such as /dev/hidraw3.
	std::vector<Holder> found;
	DIR *proc = opendir("/proc");
	if (!proc)
		return found;
	while (dirent *p = readdir(proc)) {
		// atoi gives 0 for entries that are no process, such as "self" or "meminfo", and the test
		// below drops them with this process itself.
		int pid = atoi(p->d_name);
		if (pid <= 0 || pid == getpid())
			continue;
		std::string fds = std::string("/proc/") + p->d_name + "/fd";
		DIR *dir = opendir(fds.c_str());
		// The descriptors of another user's process are usually closed to an ordinary user, and a
		// process may end during the walk. Both are passed over, so an empty result does not prove
		// that nobody has the node open.
		if (!dir)
			continue;
		while (dirent *f = readdir(dir)) {
			char target[PATH_MAX];
			ssize_t n = readlink((fds + "/" + f->d_name).c_str(), target, sizeof target - 1);
			// readlink writes no terminating zero, so the string is built from the returned
			// length.
			if (n > 0 && node == std::string(target, size_t(n))) {
				found.push_back({pid, read_line(std::string("/proc/") + p->d_name + "/comm")});
				// One match is enough: a process with the node open on several descriptors is
				// listed once.
				break;
			}
		}
		closedir(dir);
	}
	closedir(proc);
	return found;
}

// Takes the ids, name and driver from the udev database and sysfs, which needs no right to open
// the node. A node sysfs does not know leaves the report as it was.
void from_sysfs(udev *u, NodeReport &r)
{
	// substr(5) cuts off "/dev/": "/dev/hidraw3" becomes "hidraw3", the name sysfs uses.
	udev_device *d = udev_device_new_from_subsystem_sysname(u, "hidraw", r.node.substr(5).c_str());
	if (!d)
		return;
	// Tags come from udevd's database. Without the daemon a missing tag would say nothing, so
	// uaccess stays at -1, unknown, rather than becoming 0.
	if (udevd_running())
		r.uaccess = udev_device_has_tag(d, "uaccess") ? 1 : 0;
	udev_device *hid = udev_device_get_parent_with_subsystem_devtype(d, "hid", nullptr);
	if (hid) {
		unsigned bus;
		const char *id = udev_device_get_property_value(hid, "HID_ID");
		// HID_ID holds bus, vendor and product in hex: "0003:00001234:00005678" gives vendor
		// 0x1234 and product 0x5678. All three must parse before the ids count as known.
		if (id && sscanf(id, "%x:%x:%x", &bus, &r.vendor, &r.product) == 3)
			r.ids_known = true;
		if (const char *name = udev_device_get_property_value(hid, "HID_NAME"))
			r.name = name;
		if (const char *driver = udev_device_get_driver(hid))
			r.driver = driver;
	}
	// The parent device belongs to its child and is released with it, so hid gets no unref of its
	// own. The texts were copied into the report before this point.
	udev_device_unref(d);
}

// Tries the node as a user of the pen would, for reading and writing, and keeps the outcome. Once
// open, it asks the driver only for what from_sysfs could not tell, so it has to run after that.
void from_node(NodeReport &r)
{
	int f = open(r.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
	r.open_result = f >= 0 ? "ok" : strerror(errno);
	if (f < 0)
		return;
	hidraw_devinfo info = {};
	if (!r.ids_known && ioctl(f, HIDIOCGRAWINFO, &info) == 0) {
		// The kernel's struct holds the ids as signed 16-bit numbers. Without the cast an id of
		// 0x9abc would be sign-extended to 0xffff9abc and match no known pen.
		r.vendor = uint16_t(info.vendor), r.product = uint16_t(info.product);
		r.ids_known = true;
	}
	char name[256] = {};
	// The ioctl is offered one byte less than the array, so the last zero stays and ends the name
	// even when it is cut.
	if (r.name.empty() && ioctl(f, HIDIOCGRAWNAME(sizeof name - 1), name) >= 0)
		r.name = name;
	close(f);
}

// Describes the file in /dev by stat, which works without the right to open it. When stat fails,
// has_file stays false and the printers leave owner, group and mode out.
void from_file(NodeReport &r)
{
	struct stat st;
	if (stat(r.node.c_str(), &st) != 0)
		return;
	r.has_file = true;
	passwd *pw = getpwuid(st.st_uid);
	group *gr = getgrgid(st.st_gid);
	// An owner or group without an entry in the user database is shown by its number.
	r.owner = pw ? pw->pw_name : std::to_string(st.st_uid);
	r.group = gr ? gr->gr_name : std::to_string(st.st_gid);
	char mode[8];
	// The mask drops the file type and keeps the permission bits: a character device with st_mode
	// 020660 is shown as "0660".
	snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
	r.mode = mode;
}

// Collects node numbers from udev and from /dev, then examines each number once. The map merges a
// node found both ways and sorts by number, so hidraw2 comes before hidraw10. Without udev the
// scan of /dev alone supplies the nodes.
std::vector<NodeReport> survey_nodes()
{
	std::map<int, NodeReport> nodes;
	udev *u = udev_new();
	if (u) {
		udev_enumerate *e = udev_enumerate_new(u);
		udev_enumerate_add_match_subsystem(e, "hidraw");
		udev_enumerate_scan_devices(e);
		udev_list_entry *entry;
		udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
		{
			// The entry's name is a sysfs path; its last part, such as "/hidraw3", holds the
			// number.
			const char *sys = strrchr(udev_list_entry_get_name(entry), '/');
			int n;
			if (sys && sscanf(sys, "/hidraw%d", &n) == 1)
				nodes[n].number = n;
		}
		udev_enumerate_unref(e);
	}
	// The nodes the library scans, also where sysfs does not list them.
	for (int n = 0; n < pendisplay_scanned_nodes; n++) {
		std::string path = "/dev/hidraw" + std::to_string(n);
		int f = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		// Kept at once, since the close below may change errno.
		int err = errno;
		if (f >= 0)
			close(f);
		// Any error but ENOENT still shows that something is there: a node refused with EACCES
		// must be listed, since its permissions are what the user needs to hear about.
		if (f >= 0 || err != ENOENT)
			nodes[n].number = n;
	}
	std::vector<NodeReport> list;
	for (auto &[n, r] : nodes) {
		r.node = "/dev/hidraw" + std::to_string(n);
		if (u)
			from_sysfs(u, r);
		from_node(r);
		from_file(r);
		// Unknown ids never count as a pen display, so such a node is listed but gets no advice
		// and no kernel input nodes.
		r.accepted = r.ids_known && accepted_pen(r.vendor, r.product);
		r.holders = holders_of(r.node);
		if (r.accepted)
			for (const std::string &input : kernel_input_nodes(r.node)) {
				// node_hold writes its reason into the report's own string, and the text output
				// shows it when the hold is unknown.
				NodeReport::Input i = {input, NodeHold::unknown, ""};
				i.hold = node_hold(input, i.why);
				r.inputs.push_back(i);
			}
		list.push_back(r);
	}
	// Released after the loop, because from_sysfs uses the context for each node.
	if (u)
		udev_unref(u);
	return list;
}

// Looks in the order in which udev lets one directory override another, /etc first, and returns
// the first readable copy. An empty string means that none was found.
std::string installed_rule()
{
	for (const char *dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d",
				"/usr/local/lib/udev/rules.d"}) {
		std::string path = std::string(dir) + "/70-pendisplay.rules";
		if (access(path.c_str(), R_OK) == 0)
			return path;
	}
	return "";
}

// All that doctor learns, passed by reference from step to step. The examine functions store
// facts, advise adds advice and usable, and both printers take it as const, so text and JSON tell
// of the same survey.
struct Findings {
	std::vector<NodeReport> nodes;
	std::string rule;
	MonitorChoice monitor;
	bool attach_tried = false;
	std::string attached; // what the library attached, or empty
	// Empty means that there is a monitor; the printers use library's rectangle only then.
	std::string monitor_problem;
	Rect library; // the monitor the library stored
	std::vector<std::string> advice;
	bool usable = false;
	// The attached pen's profile for the library's choice, as a bridge
	// without --output reads it; empty path when no pen is attached.
	std::string profile_path;
	std::string profile_monitor;        // which monitor, on which connector, the file is for
	std::string profile_taken_as;       // the monitor's file it is to be taken over as; empty: none
	std::string pen_output;             // the output the pen's profile is named for: the library's choice
	std::string bridge_output;          // the output the bridge maps onto without options
	std::string profile_output;         // the profile's `output`; empty: the library's choice
	std::string profile_output_problem; // why the bridge cannot take the profile's output
	bool profile_exists = false;
	// Values as the profile holds them, not yet escaped: the text output passes them through
	// printable, the JSON through json_text.
	std::vector<std::pair<std::string, std::string>> profile_keys; // those not at their default
	std::vector<profile::Problem> profile_problems;
	// What runs the pen for every program, and what starts it.
	BridgePresence bridge;
	UinputAccess uinput;
	LoginStart login;
	Session session;
	// Under Wayland: the compositor's output the bridge would map onto.
	std::string compositor; // its name; empty when the bridge knows none
	// False when the compositor did not answer and also when none is known, so compositor has to
	// be tested first.
	bool compositor_asked = false;
	std::string compositor_error;
	CompositorChoice compositor_choice;
	std::string compositor_words;
	// This process's logind session, which the bridge follows.
	bool logind = false;
	std::string logind_id;
	bool logind_active = true;
	std::string logind_why; // why there is none
};

// Picks the surveyed node that the library attached and reads its profile. With no pen attached,
// f.attached is empty and equals no node's path, so profile_path stays empty and the printers take
// that as no profile.
void examine_profile(Findings &f)
{
	for (const NodeReport &r : f.nodes) {
		if (r.node != f.attached || !r.ids_known)
			continue;
		// doctor only reads: a connector's file to be taken over is shown.
		PenIds ids = {uint16_t(r.vendor), uint16_t(r.product), 0};
		// Without an output to name the file for, the path is made from the ids with an empty
		// connector instead of being searched for by monitor.
		profile::PenProfile found = f.pen_output.empty() ? profile::profile_for(ids.vendor, ids.product, "", {})
								 : profile::find_pen_profile(ids, "doctor");
		f.profile_path = found.current();
		f.profile_monitor = profile::monitor_words(found);
		f.profile_taken_as = found.old_path.empty() ? "" : found.path;
		f.profile_exists = access(f.profile_path.c_str(), F_OK) == 0;
		profile::Profile p = profile::load(f.profile_path, f.profile_problems);
		f.profile_output = p.output;
		for (const std::string &key : profile::keys()) {
			std::string value;
			// Defaults are left out, so an empty list under an existing file prints as "the
			// defaults".
			if (!profile::is_default(p, key) && profile::get(p, key, value))
				f.profile_keys.push_back({key, value});
		}
	}
}

// Asked of the bridge's own socket, never of a process list.
void examine_bridge(Findings &f)
{
	// The attached pen's descriptor goes along where there is one; -1 stands for no pen.
	f.bridge = bridge_presence(f.attached.empty() ? -1 : attached_fd());
	f.uinput = uinput_access();
	f.login = login_start();
}

// What the bridge lacks, each with the one line that mends it.
void advise_bridge(Findings &f)
{
	// This line comes before the advice on starting a bridge: a bridge that is started but cannot
	// write uinput has no tablet to feed.
	if (!f.uinput.writable)
		f.advice.push_back("the bridge cannot make its tablet device: " + f.uinput.why + ".");
	// Under X11 the user can already synthesise input; under Wayland the
	// rule is a new power, which an administrator may rather give a group.
	const char *wayland = getenv("WAYLAND_DISPLAY");
	if (f.uinput.denied && wayland && *wayland)
		f.advice.push_back("under Wayland the uinput rule lets every program of the user at the seat type into "
				   "any window; where that is not wanted, give /dev/uinput to a group instead "
				   "(KERNEL==\"uinput\", GROUP=\"pendisplay\", MODE=\"0660\" in "
				   "/etc/udev/rules.d/70-pendisplay-uinput.rules) or run the bridge as a user who may write it.");
	// At most one of these four is said, and their order matters. A foreign socket comes first,
	// since starting a bridge is no answer to it. A bridge that is not running, or whose state is
	// unknown, is to be enabled where its unit is not, else only started. The last case is a
	// bridge that runs now but would be gone after the next login.
	if (f.bridge.state == BridgePresence::other_user)
		f.advice.push_back("the bridge's socket is another user's: " + f.bridge.words + ".");
	else if (f.bridge.state != BridgePresence::running && !f.login.unit_enabled)
		f.advice.push_back("no bridge runs (" + f.bridge.words +
				   "), so other programs get no pen: 'systemctl --user enable --now " + bridge_unit +
				   "' starts it now and at each login.");
	else if (f.bridge.state != BridgePresence::running)
		f.advice.push_back("no bridge runs (" + f.bridge.words + "): 'systemctl --user start " + bridge_unit +
				   "' starts it; 'journalctl --user -u " + bridge_unit + "' says why it stopped.");
	else if (!f.login.starts())
		f.advice.push_back("nothing starts the bridge at the next login: 'systemctl --user enable " +
				   std::string(bridge_unit) + "'.");
	// Only the first problem is quoted, with the count: three bad lines give "3 problem(s), first:
	// ..." and the printers list them all.
	if (!f.profile_problems.empty())
		f.advice.push_back("the profile " + f.profile_path + " has " + std::to_string(f.profile_problems.size()) +
				   " problem(s), first: " + f.profile_problems[0].text +
				   "; mend that line, or 'pendisplay-tool config reset' to go back to the defaults.");
}

// The bridge maps onto the profile's output where RandR can show the pen
// there, as its tablet area chooses; else onto the library's choice.
void choose_bridge_output(Findings &f)
{
	// The library's choice holds unless the profile names an output that passes output_problem.
	// With neither a profile output nor a pen output there is nothing to weigh, and the X display
	// is not opened.
	f.bridge_output = f.pen_output;
	if (f.profile_output.empty() || f.pen_output.empty())
		return;
	std::vector<XOutput> outputs;
	XScreen x;
	if (x.open("doctor"))
		outputs = x.outputs();
	// Where the display could not be opened the list is empty, and output_problem judges the name
	// against that.
	f.profile_output_problem = output_problem(outputs, f.profile_output);
	if (f.profile_output_problem.empty())
		f.bridge_output = choose_output(f.library, outputs, f.profile_output).name;
}

// What the bridge would do under this session's compositor.
void examine_compositor(Findings &f)
{
	// Needs the library's rectangle and the profile's output, so it runs after both are stored. A
	// session without a known compositor ends here with the name empty, which the printers and
	// advise test before the other compositor fields.
	f.session = detect_session();
	std::unique_ptr<Compositor> c = compositor_for(f.session);
	if (!c)
		return;
	f.compositor = c->name();
	std::vector<CompositorOutput> outputs;
	f.compositor_asked = c->outputs(outputs, f.compositor_error);
	if (!f.compositor_asked)
		return;
	// The library's rectangle is what outputs are matched against; the profile's output goes along
	// as the wish and may be empty.
	f.compositor_choice = choose_compositor_output(f.library, outputs, f.profile_output);
	f.compositor_words = describe(f.compositor_choice, f.library, c->name());
}

// Opens the session with the bridge's own follower, so doctor judges it by the same code. id and
// active are stored even when open failed; the printers look at them only where logind is true.
void examine_logind(Findings &f)
{
	SessionFollower session;
	f.logind = session.open(f.logind_why);
	f.logind_id = session.id();
	f.logind_active = session.active();
}

// Turns the facts into advice in the order in which they are printed, nodes first, the bridge
// last, and then settles usable. It must run after every examine step, since it reads what they
// left.
void advise(Findings &f)
{
	// Points at the first pen display within the range the library scans. The pointer stays valid
	// because nothing is added to f.nodes here.
	const NodeReport *pen = nullptr;
	for (const NodeReport &r : f.nodes)
		if (r.accepted && r.number < pendisplay_scanned_nodes && !pen)
			pen = &r;
	for (const NodeReport &r : f.nodes) {
		if (!r.accepted)
			continue;
		// The highest scanned number is one below the count: if 16 nodes were scanned, hidraw15
		// would be the last one seen and hidraw16 would get this advice.
		if (r.number >= pendisplay_scanned_nodes)
			f.advice.push_back(r.node + " is a pen display, but the library looks at /dev/hidraw0.." +
					   std::to_string(pendisplay_scanned_nodes - 1) +
					   " only: unplug other HID devices so that it gets a lower number.");
		else if (r.open_result != "ok")
			f.advice.push_back("cannot open " + r.node + " (" + r.open_result + "): " +
					   (f.rule.empty() ? "install the udev rule 70-pendisplay.rules into "
							     "/lib/udev/rules.d, then replug the device."
							   : "the udev rule is installed at " + f.rule +
								     "; replug the device, and log in at the "
								     "seat (uaccess gives the node to the seat's user)."));
		// Another holder is worth a line but does not count against usable.
		for (const Holder &h : r.holders)
			f.advice.push_back(r.node + " is also open in process " + std::to_string(h.pid) + " (" +
					   h.command + "); it gets the same reports, and may send the device commands.");
	}
	if (!pen)
		f.advice.push_back("no pen display among the hidraw nodes: plug it in (lsusb lists " +
				   accepted_ids_text() + ") and check 'dmesg' for the hidraw line.");
	// Root opens the node whatever its permissions, so a successful open says something about the
	// missing rule only for another user.
	if (pen && f.rule.empty() && pen->open_result == "ok" && geteuid() != 0)
		f.advice.push_back("the udev rule 70-pendisplay.rules is not installed; the node opens now, but may "
				   "not after a replug.");
	if (!f.monitor_problem.empty())
		f.advice.push_back("no monitor geometry: " + f.monitor_problem + ".");
	// A compositor that did not answer and one that answered without a match exclude each other.
	// The second is held back while the monitor is missing: with no rectangle to compare, the
	// missing match follows from that, and the monitor has its own advice.
	if (!f.compositor.empty() && !f.compositor_asked)
		f.advice.push_back("cannot ask " + f.compositor + " for its outputs (" + f.compositor_error +
				   "): the bridge's tablet spans the whole desktop as under X.");
	else if (!f.compositor.empty() && f.compositor_choice.match == OutputMatch::none && f.monitor_problem.empty())
		f.advice.push_back(f.compositor_words + ": 'bridge --output NAME' names " + f.compositor +
				   "'s output for the pen.");
	advise_bridge(f);
	// Usable now: the pen, its monitor, and a bridge that feeds every
	// program from a profile it reads whole. What starts it at the next
	// login is advice, not a fault of this session.
	f.usable = !f.attached.empty() && f.monitor_problem.empty() && f.uinput.writable &&
		   f.bridge.state == BridgePresence::running && f.profile_problems.empty();
}

// Runs the whole survey. The order is a rule: attaching comes before the library's geometry, the
// pen's output before the profile, the profile before the bridge's and the compositor's output,
// and advise last.
Findings examine()
{
	Findings f;
	f.nodes = survey_nodes();
	f.rule = installed_rule();
	XrandrAnswer xrandr = ask_xrandr();
	// What the library itself makes of this system. Its attach asks
	// xrandr twice, each time waiting out the same limit: when xrandr did
	// not answer the tool, it would only wait twice more for the same.
	f.attach_tried = !xrandr.timed_out;
	// Only a result of 1 counts as attached. Otherwise f.attached stays empty, which later steps
	// read as no pen.
	if (f.attach_tried && attach_library() == 1)
		f.attached = attached_node();
	// The answer is moved away here, so timed_out had to be read before. Handing it over also
	// spares a second query.
	f.monitor = choose_monitor(std::move(xrandr));
	// Named as the bridge names it: RandR's output at the library's
	// rectangle, which mirrored outputs make another than the listing's.
	if (!f.monitor.chosen_output.empty())
		f.pen_output = profile::pen_output("doctor");
	f.monitor_problem = missing_monitor_reason(f.monitor);
	f.library = library_geometry();
	examine_profile(f);
	examine_bridge(f);
	choose_bridge_output(f);
	examine_compositor(f);
	examine_logind(f);
	advise(f);
	return f;
}

// Pads both ids to four hex digits, as lsusb shows them: vendor 0x12 and product 0xab give
// "0012:00ab".
std::string id_text(const NodeReport &r)
{
	if (!r.ids_known)
		return "unknown";
	char text[16];
	snprintf(text, sizeof text, "%04x:%04x", r.vendor, r.product);
	return text;
}

// These names are part of the JSON that scripts may read. The switch has no default, so a compiler
// can warn when a new state is added; unknown shares the return at the end.
const char *presence_name(BridgePresence::State s)
{
	switch (s) {
	case BridgePresence::running:
		return "running";
	case BridgePresence::none:
		return "none";
	case BridgePresence::other_user:
		return "other_user";
	case BridgePresence::unknown:
		break;
	}
	return "unknown";
}

// null is written without quotes, so that a reader can tell a missing value from a text.
std::string json_or_null(const std::string &text)
{
	return text.empty() ? "null" : json_text(text);
}

// Writes three members of the object that print_json has open, each with a comma after it, so
// another member has to follow. The strings made for the arguments live until their fprintf
// returns.
void print_bridge_json(FILE *out, const Findings &f)
{
	const BridgePresence &b = f.bridge;
	fprintf(out, "\"bridge\": {\"state\": \"%s\", \"running\": %s, \"pid\": %s, \"socket\": %s, \"words\": %s}, ",
		presence_name(b.state), b.state == BridgePresence::running ? "true" : "false",
		b.state == BridgePresence::running ? std::to_string(b.pid).c_str() : "null", json_or_null(b.socket).c_str(),
		json_text(b.words).c_str());
	fprintf(out, "\"uinput\": {\"writable\": %s, \"why\": %s}, ", f.uinput.writable ? "true" : "false",
		json_or_null(f.uinput.why).c_str());
	const LoginStart &l = f.login;
	fprintf(out,
		"\"login_start\": {\"starts\": %s, \"unit\": %s, \"unit_enabled\": %s, \"autostart\": %s, "
		"\"autostart_enabled\": %s}, ",
		l.starts() ? "true" : "false", json_text(l.unit_words).c_str(), l.unit_enabled ? "true" : "false",
		json_or_null(l.autostart_path).c_str(), l.autostart ? "true" : "false");
}

// Writes one object on a single line, piece by piece. Texts that come from the system pass through
// json_text, and a separator goes before every list element but the first. A member added here
// needs its comma by the same pattern.
void print_json(const Findings &f)
{
	FILE *out = tool_out();
	fprintf(out, "{\"nodes\": [");
	for (size_t i = 0; i < f.nodes.size(); i++) {
		const NodeReport &r = f.nodes[i];
		fprintf(out,
			"%s{\"node\": %s, \"id\": %s, \"name\": %s, \"accepted\": %s, \"open\": %s, \"owner\": %s, "
			"\"group\": %s, \"mode\": %s, \"uaccess\": %s, \"driver\": %s, \"holders\": [",
			i ? ", " : "", json_text(r.node).c_str(), r.ids_known ? json_text(id_text(r)).c_str() : "null",
			json_text(r.name).c_str(), r.accepted ? "true" : "false", json_text(r.open_result).c_str(),
			r.has_file ? json_text(r.owner).c_str() : "null", r.has_file ? json_text(r.group).c_str() : "null",
			r.has_file ? json_text(r.mode).c_str() : "null",
			r.uaccess < 0 ? "null" : (r.uaccess ? "true" : "false"),
			r.driver.empty() ? "null" : json_text(r.driver).c_str());
		for (size_t h = 0; h < r.holders.size(); h++)
			fprintf(out, "%s{\"pid\": %d, \"command\": %s}", h ? ", " : "", r.holders[h].pid,
				json_text(r.holders[h].command).c_str());
		fprintf(out, "], \"kernel_inputs\": [");
		// held has three values: true, false, and null where the hold could not be found out.
		for (size_t k = 0; k < r.inputs.size(); k++)
			fprintf(out, "%s{\"node\": %s, \"held\": %s}", k ? ", " : "", json_text(r.inputs[k].node).c_str(),
				r.inputs[k].hold == NodeHold::unknown ? "null"
								      : (r.inputs[k].hold == NodeHold::held ? "true" : "false"));
		fprintf(out, "]}");
	}
	// An empty DISPLAY is treated like one that is not set, here and in the text output.
	const char *display = getenv("DISPLAY");
	fprintf(out, "], \"udev_rule\": %s, \"display\": %s, \"outputs\": [",
		f.rule.empty() ? "null" : json_text(f.rule).c_str(),
		display && *display ? json_text(display).c_str() : "null");
	const std::vector<std::string> &connected = f.monitor.xrandr.connected;
	for (size_t i = 0; i < connected.size(); i++)
		fprintf(out, "%s%s", i ? ", " : "", json_text(connected[i]).c_str());
	fprintf(out, "], \"chosen_output\": %s, \"rule\": %s, ",
		f.monitor.chosen_output.empty() ? "null" : json_text(f.monitor.chosen_output).c_str(),
		f.monitor.rule.empty() ? "null" : json_text(f.monitor.rule).c_str());
	fprintf(out, "\"bridge_output\": %s, ", f.bridge_output.empty() ? "null" : json_text(f.bridge_output).c_str());
	fprintf(out, "\"session\": {\"type\": %s, \"desktop\": %s, \"words\": %s}, ",
		json_text(session_type_name(f.session.type)).c_str(),
		f.session.desktop == Desktop::unknown ? "null" : json_text(desktop_name(f.session.desktop)).c_str(),
		json_text(f.session.words).c_str());
	if (f.logind)
		fprintf(out, "\"logind\": {\"session\": %s, \"active\": %s}, ", json_text(f.logind_id).c_str(),
			f.logind_active ? "true" : "false");
	else
		fprintf(out, "\"logind\": null, ");
	// Read only when there is a match; otherwise the output holds nothing that was chosen and null
	// is printed.
	const CompositorOutput &o = f.compositor_choice.output;
	if (f.compositor_choice.match == OutputMatch::none)
		fprintf(out, "\"compositor_output\": null, ");
	else
		fprintf(out,
			"\"compositor_output\": {\"compositor\": %s, \"name\": %s, \"x\": %d, \"y\": %d, \"width\": %d, "
			"\"height\": %d, \"scale\": %g, \"matches_library\": %s}, ",
			json_text(f.compositor).c_str(), json_text(o.name).c_str(), o.rect.x, o.rect.y, o.rect.width,
			o.rect.height, o.scale, f.compositor_choice.match == OutputMatch::equal ? "true" : "false");
	fprintf(out, "\"attached\": %s, ", f.attached.empty() ? "null" : json_text(f.attached).c_str());
	// The problem text decides, not the rectangle: zeros in library would look like a monitor at
	// the origin.
	if (f.monitor_problem.empty())
		fprintf(out, "\"monitor\": {\"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d}, ", f.library.x,
			f.library.y, f.library.width, f.library.height);
	else
		fprintf(out, "\"monitor\": null, ");
	if (f.profile_path.empty()) {
		fprintf(out, "\"profile\": null, ");
	} else {
		fprintf(out, "\"profile\": {\"path\": %s, \"exists\": %s, \"for\": %s, \"taken_over_as\": %s, \"keys\": {",
			json_text(f.profile_path).c_str(), f.profile_exists ? "true" : "false",
			json_text(f.profile_monitor).c_str(),
			f.profile_taken_as.empty() ? "null" : json_text(f.profile_taken_as).c_str());
		// The keys become members of an object, those at their default missing from it. A script
		// that finds no "rotation" here has to take it as the default.
		for (size_t i = 0; i < f.profile_keys.size(); i++)
			fprintf(out, "%s%s: %s", i ? ", " : "", json_text(f.profile_keys[i].first).c_str(),
				json_text(f.profile_keys[i].second).c_str());
		fprintf(out, "}, \"problems\": [");
		for (size_t i = 0; i < f.profile_problems.size(); i++)
			fprintf(out, "%s{\"line\": %d, \"text\": %s}", i ? ", " : "", f.profile_problems[i].line,
				json_text(f.profile_problems[i].text).c_str());
		fprintf(out, "]}, ");
	}
	// advice follows this call and takes up its trailing comma.
	print_bridge_json(out, f);
	fprintf(out, "\"advice\": [");
	for (size_t i = 0; i < f.advice.size(); i++)
		fprintf(out, "%s%s", i ? ", " : "", json_text(f.advice[i]).c_str());
	fprintf(out, "], \"usable\": %s}\n", f.usable ? "true" : "false");
}

// The lines on the bridge for print_text. Each c_str() points into a string made for that one
// call, so none of them may be kept past its fprintf.
void print_bridge_text(FILE *out, const Findings &f)
{
	const BridgePresence &b = f.bridge;
	fprintf(out, "bridge runs:   %s\n",
		b.state == BridgePresence::running ? ("yes, process " + std::to_string(b.pid) + " at " + b.socket).c_str()
						   : ("no: " + b.words).c_str());
	fprintf(out, "uinput:        %s\n", f.uinput.writable ? "writable" : ("not writable: " + f.uinput.why).c_str());
	const LoginStart &l = f.login;
	fprintf(out, "at login:      %s\n", l.starts() ? "the bridge starts" : "nothing starts the bridge");
	fprintf(out, "  unit:        %s %s\n", bridge_unit, l.unit_words.c_str());
	fprintf(out, "  autostart:   %s\n", l.autostart_words.c_str());
}

// Prints the same facts as print_json for a reader, with the reason beside what is missing where
// one was found. Unlike the JSON it leaves some lines out, such as the profile when no pen is
// attached.
void print_text(const Findings &f)
{
	FILE *out = tool_out();
	fprintf(out, "hidraw nodes:\n");
	if (f.nodes.empty())
		fprintf(out, "  none\n");
	for (const NodeReport &r : f.nodes) {
		fprintf(out, "  %s  %s  %s\n", r.node.c_str(), id_text(r).c_str(), r.name.empty() ? "(no name)" : r.name.c_str());
		fprintf(out, "    pen display: %s\n", r.accepted ? "yes" : "no");
		fprintf(out, "    open:        %s\n", r.open_result == "ok" ? "yes" : ("no: " + r.open_result).c_str());
		if (r.has_file)
			fprintf(out, "    file:        owner %s, group %s, mode %s\n", r.owner.c_str(), r.group.c_str(),
				r.mode.c_str());
		else
			fprintf(out, "    file:        none in /dev\n");
		fprintf(out, "    uaccess:     %s\n",
			r.uaccess < 0 ? "unknown (no udev database)" : (r.uaccess ? "tagged" : "not tagged"));
		fprintf(out, "    driver:      %s\n", r.driver.empty() ? "unknown" : r.driver.c_str());
		if (r.holders.empty())
			fprintf(out, "    also open:   by no other process\n");
		for (const Holder &h : r.holders)
			fprintf(out, "    also open:   by process %d (%s)\n", h.pid, h.command.c_str());
		// Nodes without such inputs, those of other devices among them, print nothing here.
		for (const NodeReport::Input &i : r.inputs)
			fprintf(out, "    kernel node: %s, %s\n", i.node.c_str(),
				i.hold == NodeHold::held   ? "held back (a bridge runs: it moves nothing)"
				: i.hold == NodeHold::free ? "not held back (it moves the pointer)"
							   : ("cannot tell: " + i.why).c_str());
	}
	fprintf(out, "udev rule:     %s\n", f.rule.empty() ? "not installed" : f.rule.c_str());
	const char *display = getenv("DISPLAY");
	fprintf(out, "display:       %s\n", display && *display ? display : "DISPLAY is not set");
	for (const std::string &line : f.monitor.xrandr.connected)
		fprintf(out, "  output:      %s\n", line.c_str());
	if (!f.monitor.chosen_output.empty())
		fprintf(out, "  chosen:      %s, %s\n", f.monitor.chosen_output.c_str(), f.monitor.rule.c_str());
	// A running bridge's options are its own: say what it does without one.
	if (!f.bridge_output.empty() && !f.profile_output.empty() && f.profile_output_problem.empty())
		fprintf(out, "  bridge:      maps onto %s, the profile's output; 'bridge --output NAME' maps onto another\n",
			profile::printable(f.bridge_output).c_str());
	else if (!f.bridge_output.empty() && !f.profile_output.empty())
		fprintf(out,
			"  bridge:      maps onto %s, the library's choice, since the profile's output %s cannot take the "
			"pen: %s; 'bridge --output NAME' maps onto another\n",
			profile::printable(f.bridge_output).c_str(), profile::printable(f.profile_output).c_str(),
			profile::printable(f.profile_output_problem).c_str());
	else if (!f.bridge_output.empty())
		fprintf(out, "  bridge:      maps onto %s, the library's choice; 'bridge --output NAME' maps onto another\n",
			profile::printable(f.bridge_output).c_str());
	else
		fprintf(out, "  bridge:      no output to map onto; 'bridge --output NAME' re-maps the library's points, "
			     "so it needs the library's monitor too\n");
	fprintf(out, "session:       %s\n", f.session.words.c_str());
	// The cases build on one another: a Wayland session with no known compositor, one that did not
	// answer, one without a matching output, and one with a match. A session that is not Wayland
	// and has no compositor prints no line.
	if (f.session.type == SessionType::wayland && f.compositor.empty())
		fprintf(out, "  compositor:  maps the tablet by its own rule (the bridge knows no interface of it)\n");
	else if (!f.compositor.empty() && !f.compositor_asked)
		fprintf(out, "  compositor:  cannot ask %s for its outputs (%s)\n", f.compositor.c_str(),
			f.compositor_error.c_str());
	else if (!f.compositor.empty() && f.compositor_choice.match == OutputMatch::none)
		fprintf(out, "  compositor:  %s; the tablet would span the whole desktop as under X\n",
			f.compositor_words.c_str());
	else if (!f.compositor.empty())
		fprintf(out, "  compositor:  the bridge maps the tablet onto %s\n", f.compositor_words.c_str());
	// With no session the reason is shown; otherwise active decides whether this session's bridge
	// feeds the pen or leaves it to another.
	if (!f.logind)
		fprintf(out, "  logind:      no session (%s); the bridge does not hand the pen over on a user switch\n",
			f.logind_why.c_str());
	else if (f.logind_active)
		fprintf(out, "  logind:      session %s, the seat's active one: the bridge feeds the pen to it\n",
			f.logind_id.c_str());
	else
		fprintf(out, "  logind:      session %s, not the seat's active one: the bridge leaves the pen to the active session\n",
			f.logind_id.c_str());
	// Kept apart from "no pen display attached": after a timeout the library was never asked, so
	// nothing is known about the pen.
	if (!f.attach_tried)
		fprintf(out, "library:       not asked to attach (the monitor query timed out)\n");
	else
		fprintf(out, "library:       %s\n",
			f.attached.empty() ? "no pen display attached" : ("attached " + f.attached).c_str());
	if (f.monitor_problem.empty())
		fprintf(out, "monitor:       %dx%d at +%d+%d\n", f.library.width, f.library.height, f.library.x,
			f.library.y);
	else
		fprintf(out, "monitor:       none\n");
	if (!f.profile_path.empty()) {
		fprintf(out, "profile:       %s%s\n", f.profile_path.c_str(),
			!f.profile_exists        ? " (no file: the defaults)"
			: f.profile_keys.empty() ? " (the defaults)"
						 : "");
		for (const auto &[key, value] : f.profile_keys)
			fprintf(out, "  key:         %s = %s\n", key.c_str(), profile::printable(value).c_str());
		// Only a line number above 0 is shown; a problem without one concerns the file as a whole.
		for (const profile::Problem &p : f.profile_problems)
			fprintf(out, "  problem:     %s%s\n", p.line > 0 ? ("line " + std::to_string(p.line) + ": ").c_str() : "",
				p.text.c_str());
		fprintf(out, "  for:         %s\n", f.profile_monitor.c_str());
		if (!f.profile_taken_as.empty())
			fprintf(out, "  taken over:  as %s by the next program that writes or applies it\n",
				f.profile_taken_as.c_str());
	}
	print_bridge_text(out, f);
	for (const std::string &a : f.advice)
		fprintf(out, "advice: %s\n", a.c_str());
	fprintf(out, "%s\n", f.usable ? "the pen display is usable" : "the pen display is NOT usable");
}

// The exit code follows usable in both formats, so a script can test it without reading the
// output.
int run(const Options &o)
{
	Findings f = examine();
	if (o.has("json"))
		print_json(f);
	else
		print_text(f);
	return f.usable ? exit_done : exit_failed;
}

} // namespace

// doctor takes no --output, so what it says about the profile and the mapping holds for a bridge
// started without that option.
const CommandSpec doctor_command = {"doctor", run, "doctor [--json]", "  Check the setup: every hidraw node, its permissions and users, the udev\n"
								      "  rule, the X display and its outputs, with advice for each problem.",
				    {json_option}};
