// Which file is the pen's profile: named for the monitor the pen maps onto without one, else its connector.
#include "profile/profile_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "compositors/wayland_mapping.h"
#include "pen/monitor_choice.h"
#include "profile/profile.h"

namespace profile {

namespace {

// Bounds the file's name well under NAME_MAX, whatever a compositor says.
constexpr size_t max_part = 40;

std::string name_part(const std::string &text)
{
	std::string part = text.substr(0, max_part);
	for (char &c : part) {
		bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
			     c == '_' || c == '+';
		if (!plain)
			c = '_';
	}
	return part;
}

bool exists(const std::string &path)
{
	return access(path.c_str(), F_OK) == 0;
}

// The old name moved to the new, where nothing is, or nothing done: 0, or
// the errno. renameat2's RENAME_NOREPLACE, else (a file system without it)
// a hard link and the old name's removal, which never replaces either.
int rename_without_replacing(const std::string &from, const std::string &to)
{
	if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
		return 0;
	if (errno != EINVAL && errno != ENOSYS)
		return errno;
	if (link(from.c_str(), to.c_str()) != 0)
		return errno;
	unlink(from.c_str());
	return 0;
}

// Before the profile was named for the monitor, the programs named it
// for X's output under a compositor too, and Xwayland names its outputs
// its own way (XWAYLAND0 in Debian 12): that file is the one to take over
// where the connector has none.
PenProfile with_xwayland_file(PenProfile p, uint16_t vendor, uint16_t product, const std::string &x_output)
{
	if (p.monitor.empty() || !p.old_path.empty() || x_output.empty() || x_output == p.connector || exists(p.path))
		return p;
	std::string x_file = path_for(vendor, product, x_output);
	if (exists(x_file))
		p.old_path = x_file;
	return p;
}

} // namespace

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

std::vector<ConnectedMonitor> connected_monitors(const std::vector<CompositorOutput> &outputs)
{
	std::vector<ConnectedMonitor> list;
	for (const CompositorOutput &o : outputs)
		list.push_back({o.name, compositor_identity(o.vendor, o.product, o.serial)});
	return list;
}

std::string monitor_file_name(uint16_t vendor, uint16_t product, const MonitorIdentity &monitor)
{
	char ids[16];
	snprintf(ids, sizeof ids, "%04x:%04x", vendor, product);
	std::string name = std::string(ids) + "@monitor-" + name_part(monitor.vendor) + "-" + name_part(monitor.product);
	if (!monitor.serial.empty())
		name += "-" + name_part(monitor.serial);
	return name + ".conf";
}

PenProfile profile_for(uint16_t vendor, uint16_t product, const std::string &connector,
		       const std::vector<ConnectedMonitor> &connected)
{
	PenProfile p;
	p.connector = connector;
	p.path = path_for(vendor, product, connector);
	if (connector.empty())
		return p;
	MonitorIdentity identity;
	bool listed = false;
	for (const ConnectedMonitor &m : connected)
		if (m.connector == connector) {
			identity = m.identity;
			listed = true;
		}
	if (!listed) {
		p.connector_why = connected.empty() ? "no list of monitors" : "not connected";
		return p;
	}
	if (identity.empty()) {
		p.connector_why = "no EDID";
		return p;
	}
	for (const ConnectedMonitor &m : connected)
		if (m.connector != connector && m.identity == identity) {
			p.connector_why = "the monitor on " + m.connector + " has the same identity";
			return p;
		}
	std::string old_path = p.path;
	p.monitor = identity;
	p.path = folder() + "/" + monitor_file_name(vendor, product, identity);
	if (!exists(p.path) && exists(old_path))
		p.old_path = old_path;
	return p;
}

void take_over(PenProfile &p, const char *who)
{
	if (p.old_path.empty())
		return;
	int error = rename_without_replacing(p.old_path, p.path);
	// Another program took it over meanwhile: that file is the profile.
	if (error == EEXIST || (error == ENOENT && exists(p.path))) {
		p.old_path.clear();
		return;
	}
	if (error != 0) {
		fprintf(stderr, "%s: profile %s cannot be taken over from %s (%s); that file stays the profile\n", who,
			p.path.c_str(), p.old_path.c_str(), strerror(error));
		p.path = p.old_path;
		p.old_path.clear();
		return;
	}
	fprintf(stderr, "%s: profile %s taken over from %s, the file of its connector\n", who, p.path.c_str(),
		p.old_path.c_str());
	p.old_path.clear();
}

std::string monitor_words(const PenProfile &p)
{
	std::string connector = p.connector.empty() ? std::string(unnamed_output) : printable(p.connector);
	if (!p.monitor.empty())
		return printable(identity_words(p.monitor)) + " on " + connector;
	return connector + (p.connector_why.empty() ? "" : " (" + printable(p.connector_why) + ")");
}

PenProfile pen_profile(uint16_t vendor, uint16_t product, const Rect &library, const std::vector<XOutput> &outputs,
		       const std::vector<ConnectedMonitor> &x_monitors, Compositor *compositor,
		       const std::string &requested, const std::function<std::string()> &listing)
{
	std::vector<CompositorOutput> shown;
	std::string error;
	if (compositor && compositor->outputs(shown, error)) {
		CompositorChoice c = choose_compositor_output(library, shown, requested);
		if (c.match != OutputMatch::none)
			return with_xwayland_file(profile_for(vendor, product, c.output.name, connected_monitors(shown)),
						  vendor, product, output_for_pen(library, outputs, requested, listing));
	}
	return profile_for(vendor, product, output_for_pen(library, outputs, requested, listing), x_monitors);
}

PenProfile pen_profile(uint16_t vendor, uint16_t product, const Rect &library, const XScreen &x,
		       Compositor *compositor, const std::string &requested,
		       const std::function<std::string()> &listing)
{
	return pen_profile(vendor, product, library, x.outputs(), x.monitors(), compositor, requested, listing);
}

PenProfile find_pen_profile(const PenIds &ids, const char *who, const std::string &requested)
{
	XScreen x;
	x.open(who);
	std::unique_ptr<Compositor> compositor = compositor_for(detect_session());
	return pen_profile(ids.vendor, ids.product, library_geometry(), x, compositor.get(), requested,
			   [] { return choose_monitor().chosen_output; });
}

std::string pen_file(const PenIds &ids, const char *who, const std::string &requested)
{
	PenProfile p = find_pen_profile(ids, who, requested);
	take_over(p, who);
	return p.path;
}

} // namespace profile
