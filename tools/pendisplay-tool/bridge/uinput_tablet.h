// The bridge's tablet device: a uinput device made with libevdev.
#ifndef PENDISPLAY_TOOL_BRIDGE_UINPUT_TABLET_H
#define PENDISPLAY_TOOL_BRIDGE_UINPUT_TABLET_H

#include <string>

#include "bridge/frames.h"

// The uinput device, created with libevdev.
class UinputTablet {
public:
	UinputTablet() = default;
	UinputTablet(const UinputTablet &) = delete;
	UinputTablet &operator=(const UinputTablet &) = delete;
	~UinputTablet() { destroy(); }
	bool create(const TabletAxes &axes, uint16_t vendor, uint16_t product, std::string &error);
	void destroy();
	// Takes over a device an earlier image of this process made (see
	// bridge/restart.h); false when the descriptor is no uinput device.
	bool adopt(int fd);
	bool created() const { return fd() >= 0; }
	// One write for the whole frame; never blocks.
	bool write(const PenFrame &frame);
	std::string devnode() const;
	int fd() const;

private:
	struct libevdev_uinput *device_ = nullptr;
	int adopted_fd_ = -1; // a device taken over: libevdev only knows its own
	std::string adopted_devnode_;
};

extern const char bridge_device_name[];

#endif
