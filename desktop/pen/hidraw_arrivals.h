// Hidraw nodes coming and going, through libudev: from the udev daemon when one runs, else from the kernel.
#ifndef PENDISPLAY_DESKTOP_PEN_HIDRAW_ARRIVALS_H
#define PENDISPLAY_DESKTOP_PEN_HIDRAW_ARRIVALS_H

#include <string>
#include <vector>

struct udev;
struct udev_monitor;

// Whether the udev daemon runs: then its events come after its rules made
// a node usable, and its database holds the nodes' tags.
bool udevd_running();

struct HidrawNews {
	bool added = false;               // some hidraw node appeared
	bool changed = false;             // some node changed (its rules applied again)
	std::vector<std::string> removed; // the /dev paths of nodes that went
};

class HidrawArrivals {
public:
	HidrawArrivals();
	~HidrawArrivals();
	HidrawArrivals(const HidrawArrivals &) = delete;
	HidrawArrivals &operator=(const HidrawArrivals &) = delete;
	// The descriptor to poll; -1 when no notice comes (no udev, no netlink).
	int fd() const;
	// Reads what came since the last call.
	HidrawNews read();

private:
	struct udev *udev_ = nullptr;
	struct udev_monitor *monitor_ = nullptr;
};

#endif
