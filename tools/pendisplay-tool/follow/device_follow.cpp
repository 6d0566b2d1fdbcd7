// Follows the pen display and its monitor: udev (or kernel) uevents, hang-ups of the node, RandR events.
#include "follow/device_follow.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Where udevd runs, its events come after its rules made the node usable;
// without it (a bare system, a test guest) the kernel's own are all there is.
const char *uevent_source() { return access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel"; }

// A lost X connection: Xlib would end the process; the tool only stops
// following the layout.
bool x_lost;
int quiet_io_error(Display *) { return 0; }
void keep_running(Display *, void *) { x_lost = true; }

bool hung_up(int fd)
{
	if (fd < 0)
		return false;
	pollfd p = {fd, 0, 0};
	return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

} // namespace

DeviceFollower::DeviceFollower()
{
	udev_ = udev_new();
	if (udev_)
		monitor_ = udev_monitor_new_from_netlink(udev_, uevent_source());
	if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
			 udev_monitor_enable_receiving(monitor_) < 0)) {
		udev_monitor_unref(monitor_);
		monitor_ = nullptr;
	}

	const char *name = getenv("DISPLAY");
	if (!name || !*name)
		return;
	display_ = XOpenDisplay(nullptr);
	if (display_) {
		XSetIOErrorHandler(quiet_io_error);
		XSetIOErrorExitHandler(display_, keep_running, nullptr);
	}
	int error_base = 0;
	if (display_ && !XRRQueryExtension(display_, &randr_event_base_, &error_base)) {
		XCloseDisplay(display_);
		display_ = nullptr;
	}
	if (!display_)
		return;
	XRRSelectInput(display_, DefaultRootWindow(display_),
		       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
	XFlush(display_);
}

DeviceFollower::~DeviceFollower()
{
	if (display_)
		XCloseDisplay(display_);
	if (monitor_)
		udev_monitor_unref(monitor_);
	if (udev_)
		udev_unref(udev_);
}

void DeviceFollower::read_uevents(const std::string &attached_node, FollowEvents &e)
{
	while (udev_device *d = udev_monitor_receive_device(monitor_)) {
		const char *action = udev_device_get_action(d);
		const char *node = udev_device_get_devnode(d);
		const char *name = udev_device_get_sysname(d);
		// Kernel uevents carry no /dev path; the node is named after the device.
		std::string path = node ? node : std::string("/dev/") + (name ? name : "");
		if (action && !strcmp(action, "remove") && path == attached_node)
			e.node_removed = true;
		if (action && !strcmp(action, "add"))
			e.node_added = true;
		udev_device_unref(d);
	}
}

void DeviceFollower::read_x_events(FollowEvents &e)
{
	while (!x_lost && XPending(display_)) {
		XEvent event;
		XNextEvent(display_, &event);
		if (event.type == randr_event_base_ + RRScreenChangeNotify)
			XRRUpdateConfiguration(&event);
		if (event.type >= randr_event_base_ && event.type <= randr_event_base_ + RRNotify)
			e.layout_changed = true;
	}
}

void DeviceFollower::drop_display()
{
	// The server went away: leave the dead connection alone from now on
	// (Xlib's own recovery from it is not sound with its locks).
	fprintf(stderr, "pendisplay-tool: lost the X display; the monitor layout is no longer followed\n");
	display_ = nullptr;
}

FollowEvents DeviceFollower::wait(int timeout_ms, const std::string &attached_node, int attached_fd)
{
	FollowEvents e;
	if (display_ && (x_lost || hung_up(ConnectionNumber(display_))))
		drop_display();
	pollfd p[2];
	int n = 0;
	int udev_slot = -1, x_slot = -1;
	if (monitor_) {
		udev_slot = n;
		p[n++] = {udev_monitor_get_fd(monitor_), POLLIN, 0};
	}
	if (display_) {
		x_slot = n;
		p[n++] = {ConnectionNumber(display_), POLLIN, 0};
		// Xlib may hold events it already read off the connection.
		if (XEventsQueued(display_, QueuedAlready) > 0)
			timeout_ms = 0;
	}
	if (n > 0)
		poll(p, nfds_t(n), timeout_ms);
	else
		usleep(useconds_t(timeout_ms) * 1000);
	if (udev_slot >= 0 && (p[udev_slot].revents & POLLIN))
		read_uevents(attached_node, e);
	if (x_slot >= 0 && (p[x_slot].revents & (POLLHUP | POLLERR)))
		drop_display();
	else if (x_slot >= 0)
		read_x_events(e);
	if (!attached_node.empty() && hung_up(attached_fd))
		e.node_removed = true;
	return e;
}
