// The bridge's notice of a returning pen: hidraw nodes added, through libudev.
#include "bridge/hidraw_arrivals.h"

#include <libudev.h>
#include <unistd.h>

#include <cstring>

HidrawArrivals::~HidrawArrivals()
{
	if (monitor_)
		udev_monitor_unref(monitor_);
	if (udev_)
		udev_unref(udev_);
}

bool HidrawArrivals::open()
{
	udev_ = udev_new();
	if (!udev_)
		return false;
	// Without a udev daemon (a minimal system, a test machine) nothing comes
	// through udev's own channel; the kernel's uevents still do. The daemon's
	// events come after its rules ran, so the node's permissions are set.
	const char *source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
	monitor_ = udev_monitor_new_from_netlink(udev_, source);
	if (!monitor_)
		return false;
	udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
	if (udev_monitor_enable_receiving(monitor_) < 0) {
		udev_monitor_unref(monitor_);
		monitor_ = nullptr;
		return false;
	}
	return true;
}

int HidrawArrivals::fd() const
{
	return monitor_ ? udev_monitor_get_fd(monitor_) : -1;
}

bool HidrawArrivals::added()
{
	bool added = false;
	while (udev_device *dev = monitor_ ? udev_monitor_receive_device(monitor_) : nullptr) {
		const char *action = udev_device_get_action(dev);
		if (action && !strcmp(action, "add"))
			added = true;
		udev_device_unref(dev);
	}
	return added;
}
