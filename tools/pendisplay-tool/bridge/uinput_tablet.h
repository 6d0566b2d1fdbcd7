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
	bool created() const { return device_ != nullptr; }
	// One write for the whole frame; never blocks.
	bool write(const PenFrame &frame);
	std::string devnode() const;

private:
	struct libevdev_uinput *device_ = nullptr;
};

extern const char bridge_device_name[];

#endif
