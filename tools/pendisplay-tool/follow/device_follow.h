// Notices the pen display going and coming back, and the monitor layout changing.
#ifndef PENDISPLAY_TOOL_DEVICE_FOLLOW_H
#define PENDISPLAY_TOOL_DEVICE_FOLLOW_H

#include <string>

struct udev;
struct udev_monitor;
struct _XDisplay;

struct FollowEvents {
	bool node_removed = false;   // the attached node went away (or hung up)
	bool node_added = false;     // some hidraw node appeared
	bool layout_changed = false; // RandR says the screen changed
};

class DeviceFollower {
public:
	DeviceFollower();
	~DeviceFollower();
	DeviceFollower(const DeviceFollower &) = delete;
	DeviceFollower &operator=(const DeviceFollower &) = delete;

	// Waits up to timeout_ms for news about attached_node (a /dev path,
	// empty when detached) and returns what happened.
	FollowEvents wait(int timeout_ms, const std::string &attached_node, int attached_fd);
	bool watching_devices() const { return monitor_ != nullptr; }
	bool watching_layout() const { return display_ != nullptr; }

private:
	void read_uevents(const std::string &attached_node, FollowEvents &e);
	void read_x_events(FollowEvents &e);
	void drop_display();

	struct udev *udev_ = nullptr;
	struct udev_monitor *monitor_ = nullptr;
	struct _XDisplay *display_ = nullptr;
	int randr_event_base_ = 0;
};

#endif
