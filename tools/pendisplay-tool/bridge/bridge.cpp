// pendisplay-tool bridge: attaches as a host, writes every pen point to a uinput tablet, follows the pen and the screen.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "bridge/bridge.h"
#include "bridge/clock.h"
#include "bridge/frames.h"
#include "bridge/reader_path.h"
#include "bridge/restart.h"
#include "bridge/session_follower.h"
#include "bridge/tablet_area.h"
#include "pen/kernel_nodes.h"
#include "pen/mode_notice.h"
#include "outputs/output_map.h"
#include "bridge/profile_settings.h"
#include "profile/profile_watch.h"
#include "bridge/uinput_tablet.h"
#include "cli/attach.h"
#include "cli/command.h"
#include "cli/output.h"
#include "pen/library_attach.h"
#include "pen/monitor_choice.h"
#include "cli/stop_signals.h"
#include "compositors/compositor.h"
#include "pen/hidraw_arrivals.h"
#include "outputs/x_screen.h"
#include "pendisplay_diag.h"
#include "profile/profile.h"
#include "profile/profile_file.h"

namespace {

class Bridge {
public:
	explicit Bridge(const BridgeSettings &s) : s_(s), options_(s), area_(x_, s.screen_width, s.screen_height), path_(s) {}
	int run();

private:
	bool start();
	bool attach();
	[[noreturn]] void give_way(pid_t other);
	bool worth_attaching(bool notice);
	void refresh_monitor();
	void map_tablet();
	void compositor_changed();
	void follow_compositor();
	void measure_again(const char *area, bool while_away);
	std::string profile_path(const Rect &library);
	void load_profile(const std::string &path, bool changed);
	void profile_changed();
	bool make_device();
	bool device_made(const TabletAxes &axes, int width, int height, const char *kept);
	void screen_changed();
	void take_points();
	void report();
	void time_out(long now);
	void detached();
	bool node_gone();
	void restart();
	bool adopt_carried();
	void wait_for_pen();
	int finish();
	void mode_changed();
	int poll_timeout(long now);
	void follow_session();
	void say_session(const char *state, const char *line);
	bool session_changed();
	void leave_seat();

	BridgeSettings s_;
	const BridgeSettings options_; // as given: the profile's keys come between them and s_
	ProfileWatch profile_watch_;
	std::string profile_path_;
	profile::Profile profile_;
	ProfileSettings profile_settings_;
	std::set<std::string> overrides_said_;
	int device_pressure_max_ = -1; // the pen's raw pressure maximum
	XScreen x_;
	TabletArea area_; // the pen's monitor and the tablet's span, from x_ or the compositor
	HidrawArrivals arrivals_;
	PointPath path_;      // the tablet and its frames, shared with the library's reader thread
	TabletAxes axes_;     // the device's, as made last
	std::string devnode_; // its node, for the log and the compositor
	KernelNodes kernel_nodes_;
	ModeNotices mode_notices_;
	bool mouse_mode_ = false; // pendisplay-tool mode mouse: the kernel's nodes are the desktop's
	int start_status_ = exit_failed;
	uint16_t vendor_ = 0, product_ = 0;
	int pressure_max_ = 0;
	bool attached_ = false;
	bool registered_ = false;
	bool stop_ = false;
	bool failed_ = false; // the device could not be made anew
	long failed_seen_ = 0;
	long dropped_seen_ = 0;
	long retry_at_ = 0;                    // while detached: next look at the nodes
	bool udev_says_all_ = false;           // the udev daemon tells of every node that becomes usable
	std::optional<CarriedTablet> carried_; // the device an earlier image made, until it is kept or made anew
	std::string openable_;                 // the nodes this user could open at the last look
	long relayout_at_ = -1;                // after a screen change settles
	SessionFollower session_;              // this user's logind session
	bool session_away_ = false;            // the seat is another session's: the pen is left to it
	std::string session_said_;             // what this process said of the session last, across its images
};

bool Bridge::start()
{
	if (stop_signal_fd() < 0)
		return false;
	if (!path_.open())
		return false;
	if (!area_.start_session(s_.output)) {
		start_status_ = exit_no_monitor;
		return false;
	}
	// --output names an xrandr output, or under a compositor the bridge
	// knows, one of the compositor's.
	if ((s_.screen_width <= 0 || (!s_.output.empty() && !area_.compositor())) && !x_.open("bridge")) {
		const char *display = getenv("DISPLAY");
		fprintf(stderr, "bridge: cannot open the X display %s; give --screen WIDTHxHEIGHT to run without one\n",
			display && *display ? display : "(DISPLAY is not set)");
		return false;
	}
	// A name that takes no pen is refused at once; later, the pen falls back
	// to the library's choice while the output is away.
	std::string problem = s_.output.empty() || area_.compositor() ? "" : output_problem(x_.outputs(), s_.output);
	if (!problem.empty()) {
		fprintf(stderr, "bridge: --output %s: %s\n", s_.output.c_str(), problem.c_str());
		start_status_ = exit_no_monitor;
		return false;
	}
	if (arrivals_.fd() < 0)
		fprintf(stderr, "bridge: no notice of hidraw nodes from udev; looking at them every second\n");
	// The kernel's own notices come before any rule gave the user the node,
	// and nothing tells of a permission changed later: without the udev
	// daemon the nodes are looked at each second while no pen is attached.
	udev_says_all_ = arrivals_.fd() >= 0 && udevd_running();
	return true;
}

// The file for the monitor the pen maps onto without the profile: --output,
// else the library's choice, named by the compositor, RandR or else the
// library's own xrandr listing (as pendisplay-tool config names it); the
// connector's file of before taken over.
std::string Bridge::profile_path(const Rect &library)
{
	profile::PenProfile p = profile::pen_profile(vendor_, product_, library, x_, area_.compositor(), s_.output,
						     [] { return choose_monitor().chosen_output; });
	profile::take_over(p, "bridge");
	return p.path;
}

void Bridge::load_profile(const std::string &file, bool changed)
{
	std::string error;
	if (!profile_watch_.watch(file, error))
		fprintf(stderr, "bridge: profile %s: %s; a change applies at the next start\n", file.c_str(), error.c_str());
	std::vector<profile::Problem> problems;
	profile_ = profile::load(file, problems);
	profile_path_ = file;
	for (const profile::Problem &p : problems)
		if (p.line > 0)
			fprintf(stderr, "bridge: profile %s line %d: %s\n", file.c_str(), p.line, p.text.c_str());
		else
			fprintf(stderr, "bridge: profile %s: %s\n", file.c_str(), p.text.c_str());
	profile_settings_ = profile_settings(profile_, options_, device_pressure_max_);
	for (const auto &[key, words] : profile_settings_.overridden)
		if (overrides_said_.insert(key).second)
			fprintf(stderr, "bridge: %s\n", words.c_str());
	if (!profile_settings_.problem.empty())
		fprintf(stderr, "bridge: profile %s: %s\n", file.c_str(), profile_settings_.problem.c_str());
	{
		HeldWriter w(path_);
		w->frames.set_profile(profile_settings_.map, profile_settings_.feel);
	}
	s_.proximity_timeout_ms = profile_settings_.proximity_timeout_ms;
	std::string keys;
	for (const std::string &key : profile::keys())
		if (!profile::is_default(profile_, key))
			keys += (keys.empty() ? "" : ", ") + key;
	bool exists = access(file.c_str(), F_OK) == 0;
	fprintf(stderr, "bridge: profile %s%s %s\n", file.c_str(), changed ? " changed;" : ":",
		!exists        ? "no such file, the defaults apply"
		: keys.empty() ? "the defaults apply"
			       : ("applied " + keys).c_str());
}

// The file was written, replaced or removed: applied at once, and the
// output chosen anew when the profile asks for another.
void Bridge::profile_changed()
{
	if (!profile_watch_.changed())
		return;
	std::string before = profile_settings_.output;
	load_profile(profile_path_, true);
	if (attached_ && profile_settings_.output != before)
		refresh_monitor();
}

// The compositor's outputs or devices changed: the output again, the
// device anew when the output's size changed, the mapping again.
void Bridge::compositor_changed()
{
	if (!area_.compositor()->changed())
		return;
	follow_compositor();
}

void Bridge::map_tablet()
{
	area_.map_tablet({bridge_device_name, vendor_, product_, devnode_}, now_ms());
}

// Xwayland, and so the library's monitor, comes and goes with the
// compositor and follows its layout: the output is chosen anew even while
// the pen is away.
void Bridge::follow_compositor()
{
	measure_again("the tablet's area", true);
}

// The library learns where its monitor went by attaching again, so that
// the output is chosen from its rectangle of now; the device is made anew
// when what the tablet spans changed its size. `area` names that span in
// the log; while_away: the output is chosen again while the pen is away.
void Bridge::measure_again(const char *area, bool while_away)
{
	TabletAxes was = axes_;
	if (attached_ && !attach()) {
		detached();
		return;
	}
	if (!attached_ && while_away)
		refresh_monitor();
	int width, height;
	area_.span(width, height);
	if (width == was.screen_width && height == was.screen_height)
		return;
	fprintf(stderr, "bridge: %s is now %dx%d; making the device anew\n", area, width, height);
	if (!make_device())
		stop_ = failed_ = true;
}

void Bridge::refresh_monitor()
{
	Rect library = library_geometry();
	std::string file = profile_path(library);
	if (file != profile_path_)
		load_profile(file, false);
	area_.measure(library, profile_settings_.output, profile_settings_.output_from_profile);
	bool made;
	{
		HeldWriter w(path_);
		w->frames.set_monitor(area_.monitor());
		w->frames.set_output_map(area_.map());
		made = w->tablet.created();
	}
	if (area_.on_compositor() && made)
		map_tablet();
}

// While no pen is attached: whether another attach is worth its xrandr
// pipeline. udev told of a node that came or changed (read here when
// `notice`), or the nodes this user can open changed (no udev, or a
// permission changed by hand): the look costs a few opens, no process.
bool Bridge::worth_attaching(bool notice)
{
	bool news = false;
	if (notice) {
		HidrawNews n = arrivals_.read();
		news = n.added || n.changed;
	}
	std::string now = openable_nodes();
	bool changed = now != openable_;
	openable_ = now;
	return (news || changed) && !session_away_;
}

bool Bridge::attach()
{
	if (attach_library() != 1)
		return false;
	int node = attached_fd();
	if (pid_t other = mode_notices_.listen(node))
		give_way(other);
	PenIds ids;
	if (!vendor_ && read_attached_pen(ids)) {
		vendor_ = ids.vendor;
		product_ = ids.product;
		device_pressure_max_ = ids.pressure_max;
		pressure_max_ = s_.pressure_max >= 0 ? s_.pressure_max : device_pressure_max_;
	}
	if (!registered_)
		registered_ = path_.listen();
	attached_ = true;
	if (!mouse_mode_)
		kernel_nodes_.hold(node);
	refresh_monitor();
	const Rect &m = area_.monitor().rect;
	fprintf(stderr, "bridge: pen attached; monitor %dx%d+%d+%d\n", m.width, m.height, m.x, m.y);
	return true;
}

// One bridge a pen and user: the unit, the autostart entry and a command
// typed may all start one, and the later ones leave the pen to the first.
// A tablet carried through a restart goes with this one.
void Bridge::give_way(pid_t other)
{
	fprintf(stderr, "bridge: a bridge already runs for this pen and user (pid %d); this one exits\n", int(other));
	path_.close();
	{
		HeldWriter w(path_);
		w->tablet.destroy();
	}
	_exit(finish_tool_out(0));
}

bool Bridge::make_device()
{
	int width, height;
	area_.span(width, height);
	TabletAxes axes = tablet_axes(width, height, area_.monitor(), pressure_max_);
	// The half pixels land on pixel centres (libinput scales 0..max onto
	// max + 1 values). A compositor that gives a point to the output under
	// its rounded position would send the last pixel's centre past the
	// edge: one more unit of range keeps every point in the near half of
	// its pixel there.
	if (area_.on_compositor() && area_.compositor()->rounds_to_output()) {
		axes.x_max++;
		axes.y_max++;
	}
	if (adopt_carried()) {
		bool same = carried_->axes.x_max == axes.x_max && carried_->axes.y_max == axes.y_max &&
			    carried_->axes.x_resolution == axes.x_resolution &&
			    carried_->axes.y_resolution == axes.y_resolution &&
			    carried_->axes.pressure_max == axes.pressure_max && carried_->vendor == vendor_ &&
			    carried_->product == product_;
		carried_.reset();
		if (same) {
			HeldWriter w(path_);
			w->frames.set_axes(axes);
			axes_ = axes;
			w->write_queued();
		}
		if (same)
			return device_made(axes, width, height, "kept");
	}
	{
		// Points that come meanwhile wait in the ring; the reader does not wait.
		HeldWriter w(path_);
		if (w->tablet.created()) {
			w->write("proximity out", w->frames.proximity_out());
			w->tablet.destroy();
		}
		std::string error;
		bool made = w->tablet.create(axes, vendor_, product_, error);
		devnode_ = w->tablet.devnode();
		if (!made) {
			fprintf(stderr, "bridge: %s\n", error.c_str());
			return false;
		}
		w->frames.set_axes(axes);
		axes_ = axes;
		w->write_queued();
	}
	return device_made(axes, width, height, "");
}

// Said once the device is there, made or kept, and mapped by the compositor.
bool Bridge::device_made(const TabletAxes &axes, int width, int height, const char *kept)
{
	fprintf(stderr,
		"bridge: %s at %s: %s, ABS_X 0..%d, ABS_Y 0..%d (%d a pixel, %d/mm x %d/mm), "
		"ABS_PRESSURE 0..%d%s%s\n",
		bridge_device_name, devnode_.c_str(), area_.span_words(width, height).c_str(), axes.x_max, axes.y_max,
		units_per_pixel * area_.steps(), axes.x_resolution, axes.y_resolution, axes.pressure_max, *kept ? "; " : "",
		kept);
	if (area_.on_compositor())
		map_tablet();
	return true;
}

void Bridge::detached()
{
	attached_ = false;
	kernel_nodes_.release(false);
	// The library's reader would keep meeting the dead node: let it idle.
	attach_library();
	if (attached_fd() >= 0) {
		attach();
		return;
	}
	{
		HeldWriter w(path_);
		w->write_queued();
		w->write("proximity out", w->frames.proximity_out());
	}
	fprintf(stderr, "bridge: pen unplugged; %s stays, waiting for the pen\n", devnode_.c_str());
	openable_ = openable_nodes();
	retry_at_ = now_ms() + recheck_ms;
	restart();
}

// Whether the attached pen's node hung up: asked when udev tells of a node
// that went (or each second without udev), never at every report.
bool Bridge::node_gone()
{
	pollfd p = {attached_fd(), 0, 0};
	return attached_fd() < 0 || (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)));
}

// Begins this program anew without the library's reader, which would wake
// a thousand times a second until the pen came back; the tablet device
// goes along. Where that fails, the bridge goes on here.
void Bridge::restart()
{
	CarriedTablet carried;
	{
		HeldWriter w(path_);
		carried.fd = w->tablet.fd();
		carried.points = w->points();
	}
	// A new image could not open the display that went: this one goes on
	// with the axes and the monitor it has.
	if (x_.lost())
		return;
	carried.axes = axes_;
	carried.vendor = vendor_;
	carried.product = product_;
	// What the reader thread might still touch is left as it is: the exec
	// ends it with the image.
	fprintf(stderr, "bridge: beginning anew without the library's reader until the pen is back\n");
	std::string error;
	restart_without_reader(carried, error);
	if (stop_requested()) {
		stop_ = true;
		return;
	}
	fprintf(stderr, "bridge: %s; the library's reader idles meanwhile\n", error.c_str());
}

// The device an earlier image carried over, taken into the writer; false
// when there is none (any more).
bool Bridge::adopt_carried()
{
	if (!carried_)
		return false;
	HeldWriter w(path_);
	if (w->tablet.created())
		return true;
	if (carried_->fd < 0) {
		w->carry_on(carried_->points);
		carried_.reset();
		return false;
	}
	if (!w->tablet.adopt(carried_->fd)) {
		close(carried_->fd);
		carried_.reset();
		return false;
	}
	w->carry_on(carried_->points);
	devnode_ = w->tablet.devnode();
	return true;
}

// Until a pen is attached: woken by udev's notices alone (a look each
// second without the udev daemon), so a bridge without its pen costs
// nothing.
void Bridge::wait_for_pen()
{
	int timeout = udev_says_all_ ? -1 : recheck_ms;
	for (;;) {
		pollfd p[3] = {{stop_signal_fd(), POLLIN, 0}, {arrivals_.fd(), POLLIN, 0}, {session_.fd(), session_.events(), 0}};
		if (poll(p, 3, timeout) > 0 && (p[0].revents & POLLIN)) {
			stop_ = true;
			return;
		}
		if (p[2].revents && session_changed() && attach())
			return;
		if (worth_attaching(p[1].revents & POLLIN) && attach())
			return;
	}
}

void Bridge::mode_changed()
{
	int mode = mode_notices_.read();
	if (mode < 0 || (mode == 1) == mouse_mode_)
		return;
	mouse_mode_ = mode == 1;
	fprintf(stderr, "bridge: the pen is in %s mode\n", mouse_mode_ ? "mouse" : "pen");
	if (mouse_mode_)
		kernel_nodes_.release();
	else if (attached_)
		kernel_nodes_.hold(attached_fd());
}

void Bridge::screen_changed()
{
	int width = axes_.screen_width, height = axes_.screen_height;
	x_.size(width, height);
	fprintf(stderr, "bridge: the screen changed; desktop %dx%d\n", width, height);
	measure_again("the desktop", false);
}

void Bridge::take_points()
{
	path_.woken();
	HeldWriter w(path_);
	if (session_away_)
		w->discard_queued();
	else
		w->write_queued();
	if (w->done())
		stop_ = true;
}

// What the reader counted, told from the bridge's thread.
void Bridge::report()
{
	long failed;
	{
		HeldWriter w(path_);
		failed = w->failed_writes();
	}
	if (failed_seen_ == 0 && failed > 0)
		fprintf(stderr, "bridge: a frame could not be written; counting\n");
	failed_seen_ = failed;
	long dropped = path_.dropped();
	if (dropped != dropped_seen_) {
		fprintf(stderr, "bridge: %ld points dropped so far (the bridge fell behind)\n", dropped);
		dropped_seen_ = dropped;
	}
}

void Bridge::time_out(long now)
{
	HeldWriter w(path_);
	if (w->frames.in_proximity() && now - w->last_point_ms() >= s_.proximity_timeout_ms)
		w->write("proximity out", w->frames.proximity_out());
}

int Bridge::poll_timeout(long now)
{
	long due = -1;
	auto sooner = [&](long at) {
		if (at >= 0 && (due < 0 || at < due))
			due = at;
	};
	{
		HeldWriter w(path_);
		if (w->frames.in_proximity())
			sooner(w->last_point_ms() + s_.proximity_timeout_ms);
	}
	if (!attached_ || arrivals_.fd() < 0)
		sooner(retry_at_);
	sooner(relayout_at_);
	if (area_.compositor()) {
		sooner(area_.retry_at());
		sooner(area_.map_retry_at());
	}
	if (due < 0)
		return -1;
	return int(due > now ? due - now : 0);
}

int Bridge::run()
{
	if (!start())
		return start_status_;
	openable_ = openable_nodes();
	carried_ = carried_tablet();
	bool again = carried_.has_value(); // an earlier image of this process had the pen
	follow_session();
	adopt_carried();
	if (session_away_ || !attach()) {
		if (!again && !session_away_)
			fprintf(stderr, "bridge: no pen display yet; waiting for it\n");
		wait_for_pen();
		if (stop_)
			return again ? finish() : 0;
	}
	// A threshold the pen never reaches would leave it hovering for good.
	std::string threshold = option_threshold_problem(options_, device_pressure_max_);
	if (!threshold.empty()) {
		fprintf(stderr, "bridge: --tip-threshold %d: %s\n", options_.tip_threshold, threshold.c_str());
		return exit_usage;
	}
	if (!make_device())
		return 1;
	if (again)
		fprintf(stderr, "bridge: pen back on %s\n", devnode_.c_str());
	path_.go_live();

	enum { SIGNALS,
	       POINTS,
	       ARRIVALS,
	       SCREEN,
	       MODE,
	       PROFILE,
	       COMPOSITOR,
	       SESSION,
	       COUNT };
	while (!stop_) {
		if (x_.queued() && x_.changed())
			relayout_at_ = now_ms() + 100;
		// What the desktop's own panel holds stays out of the frames.
		if (PanelOwners owners; area_.compositor() && area_.panel_changed(owners)) {
			HeldWriter w(path_);
			w->frames.set_desktop_holds(owners);
		}
		pollfd p[COUNT] = {
			{stop_signal_fd(), POLLIN, 0},
			{path_.fd(), POLLIN, 0},
			{arrivals_.fd(), POLLIN, 0},
			{x_.fd(), POLLIN, 0},
			{mode_notices_.fd(), POLLIN, 0},
			{profile_watch_.fd(), POLLIN, 0},
			{area_.compositor() ? area_.compositor()->fd() : -1, POLLIN, 0},
			{session_.fd(), session_.events(), 0},
		};
		int n = poll(p, COUNT, poll_timeout(now_ms()));
		if (n < 0 && errno != EINTR)
			break;
		if (p[SIGNALS].revents & POLLIN)
			break;
		if (p[POINTS].revents & POLLIN)
			take_points();
		// The pen's own node is not polled: the kernel wakes a poller of a
		// hidraw node at every report, which would wake this thread at
		// every point. udev tells of the node that went instead.
		if (p[ARRIVALS].revents & POLLIN && attached_) {
			if (!arrivals_.read().removed.empty() && node_gone())
				detached();
		} else if (p[ARRIVALS].revents & POLLIN && worth_attaching(true) && attach())
			fprintf(stderr, "bridge: pen back on %s\n", devnode_.c_str());
		if (p[SCREEN].revents && x_.changed())
			relayout_at_ = now_ms() + 100;
		if (p[MODE].revents & POLLIN)
			mode_changed();
		if (p[PROFILE].revents & POLLIN)
			profile_changed();
		if (p[COMPOSITOR].revents & POLLIN)
			compositor_changed();
		if (p[SESSION].revents && session_changed() && attach()) {
			bool made;
			{
				HeldWriter w(path_);
				made = w->tablet.created();
			}
			if (!made && !make_device())
				stop_ = failed_ = true;
			fprintf(stderr, "bridge: pen back on %s\n", devnode_.c_str());
		}

		long now = now_ms();
		time_out(now);
		report();
		if (attached_ && arrivals_.fd() < 0 && now >= retry_at_) {
			retry_at_ = now + recheck_ms;
			if (node_gone())
				detached();
		}
		if (!attached_ && now >= retry_at_) {
			retry_at_ = now + recheck_ms;
			if (worth_attaching(false) && attach())
				fprintf(stderr, "bridge: pen back on %s\n", devnode_.c_str());
		}
		// The compositor that could not be asked is asked again; once it
		// answers, the bridge follows it as after a change.
		if (area_.compositor() && area_.retry_at() >= 0 && now >= area_.retry_at() &&
		    area_.compositor_answers(now))
			follow_compositor();
		if (area_.compositor() && area_.map_retry_at() >= 0 && now >= area_.map_retry_at())
			area_.map_again(now);
		if (relayout_at_ >= 0 && now >= relayout_at_) {
			relayout_at_ = -1;
			screen_changed();
		}
	}
	return finish();
}

// What an earlier image of this process said of the session (bridge/restart.h):
// the new image does not say it again.
const char session_said_variable[] = "PENDISPLAY_BRIDGE_SESSION";

// The session this bridge runs in, followed from now on. A restarted image
// finds in the environment what the one before it said.
void Bridge::follow_session()
{
	if (const char *said = getenv(session_said_variable))
		session_said_ = said;
	std::string why;
	if (!session_.open(why)) {
		say_session("none", "bridge: no logind session; the pen is not handed over on a user switch");
		if (s_.verbose)
			fprintf(stderr, "bridge: %s\n", why.c_str());
		return;
	}
	session_away_ = !session_.active();
	if (session_away_)
		say_session("inactive", "bridge: the session is inactive; the pen and its tablet are left to the active session");
	else
		say_session("active", session_said_ == "inactive" ? "bridge: the session is active again; the pen is back" : nullptr);
}

// Says the line unless this process said the state already; kept in the
// environment for the next image.
void Bridge::say_session(const char *state, const char *line)
{
	if (line && session_said_ != state)
		fprintf(stderr, "%s\n", line);
	session_said_ = state;
	setenv(session_said_variable, state, 1);
}

// What came on the system bus; true when the session is active again and
// the pen is to be attached.
bool Bridge::session_changed()
{
	std::string why;
	bool changed = session_.changed(why);
	if (!why.empty())
		fprintf(stderr, "bridge: %s; the pen is not handed over on a user switch any more\n", why.c_str());
	if (!changed)
		return false;
	if (!session_.active()) {
		leave_seat();
		return false;
	}
	session_away_ = false;
	path_.drop_points(false);
	say_session("active", "bridge: the session is active again; the pen is back");
	return !attached_;
}

// The seat went to another session: from now on no point is written
// (those that come are dropped, not kept for later), the pen's kernel
// nodes are the seat's again and the library lets go of the hidraw node:
// the bridge begins anew without the library's reader, as after an unplug.
// The tablet goes too: a uinput device is the whole seat's, and the active
// session's desktop would list a second, silent pen tablet. It is made
// anew, and mapped again, when the session is active again.
void Bridge::leave_seat()
{
	session_away_ = true;
	path_.drop_points(true);
	{
		HeldWriter w(path_);
		w->discard_queued();
		w->write("proximity out", w->frames.proximity_out());
		w->tablet.destroy();
	}
	carried_.reset();
	say_session("inactive", "bridge: the session is inactive; the pen and its tablet are left to the active session");
	if (!attached_)
		return;
	attached_ = false;
	kernel_nodes_.release(false);
	restart();
	if (stop_)
		return;
	// This image goes on: the library lets go of the node it may no longer
	// open, and its reader idles.
	attach_library();
	if (attached_fd() >= 0)
		fprintf(stderr, "bridge: the library still holds %s; no point is written meanwhile\n", attached_node().c_str());
}

// The device removed, and what was written said.
int Bridge::finish()
{
	// A callback still under way finds no writer.
	path_.close();
	std::string node;
	long points, failed;
	{
		HeldWriter w(path_);
		w->write("proximity out", w->frames.proximity_out());
		node = w->tablet.devnode();
		w->tablet.destroy();
		points = w->points();
		failed = w->failed_writes();
	}
	report();
	kernel_nodes_.release();
	fprintf(stderr, "bridge: stopped after %ld points (%ld dropped, %ld frames not written); %s\n", points,
		path_.dropped(), failed, node.empty() ? "no device to remove" : (node + " removed").c_str());
	return failed_ ? 1 : 0;
}

} // namespace

int command_bridge(const BridgeSettings &s)
{
	Bridge bridge(s);
	return bridge.run();
}
