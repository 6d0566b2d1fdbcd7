// The bridge's notice of a returning pen: hidraw nodes added, through libudev.
#ifndef PENDISPLAY_TOOL_BRIDGE_HIDRAW_ARRIVALS_H
#define PENDISPLAY_TOOL_BRIDGE_HIDRAW_ARRIVALS_H


// Hidraw nodes that appear: from the udev daemon when one runs, else
// straight from the kernel's uevents.
class HidrawArrivals {
public:
	HidrawArrivals() = default;
	HidrawArrivals(const HidrawArrivals &) = delete;
	HidrawArrivals &operator=(const HidrawArrivals &) = delete;
	~HidrawArrivals();
	bool open();
	int fd() const;
	// Reads what arrived; true when a hidraw node was added.
	bool added();

private:
	struct udev *udev_ = nullptr;
	struct udev_monitor *monitor_ = nullptr;
};

#endif
