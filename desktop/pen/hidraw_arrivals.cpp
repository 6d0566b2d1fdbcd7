// Follows hidraw nodes through libudev's monitor, for the watch and the bridge alike.
#include "pen/hidraw_arrivals.h"

#include <libudev.h>
#include <unistd.h>

#include <cstring>

bool udevd_running()
{
	return access("/run/udev/control", F_OK) == 0;
}

HidrawArrivals::HidrawArrivals()
{
	udev_ = udev_new();
	// With a udev daemon, its channel is the one to follow: it passes an
	// event on once its rules have made the node usable (owner, mode, the
	// uaccess tag). Without one (a minimal system, a container, the test
	// guest) that channel stays silent for ever, and a follower on it would
	// never hear a node come or go: the watch would then learn of the pen's
	// unplug only from its own node's hang-up, and never tell another
	// device's removal from the pen's. The kernel's own uevents carry the
	// same adds and removes, with the node's name, and any user may listen.
	if (udev_)
		monitor_ = udev_monitor_new_from_netlink(udev_, udevd_running() ? "udev" : "kernel");
	if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
			 udev_monitor_enable_receiving(monitor_) < 0)) {
		udev_monitor_unref(monitor_);
		monitor_ = nullptr;
	}
}

HidrawArrivals::~HidrawArrivals()
{
	if (monitor_)
		udev_monitor_unref(monitor_);
	if (udev_)
		udev_unref(udev_);
}

int HidrawArrivals::fd() const
{
	return monitor_ ? udev_monitor_get_fd(monitor_) : -1;
}

HidrawNews HidrawArrivals::read()
{
	HidrawNews news;
	while (udev_device *d = monitor_ ? udev_monitor_receive_device(monitor_) : nullptr) {
		const char *action = udev_device_get_action(d);
		const char *node = udev_device_get_devnode(d);
		const char *name = udev_device_get_sysname(d);
		if (action && !strcmp(action, "add"))
			news.added = true;
		if (action && !strcmp(action, "change"))
			news.changed = true;
		// Kernel uevents carry no /dev path; the node is named after the device.
		if (action && !strcmp(action, "remove"))
			news.removed.push_back(node ? node : std::string("/dev/") + (name ? name : ""));
		udev_device_unref(d);
	}
	return news;
}
