// The bridge's tablet device: a uinput device made with libevdev, written one frame a write.
#include "bridge/uinput_tablet.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

// Makes the tablet as a uinput device and sends it the pen's frames, one write for each. The
// device is held in one of two ways: as device_, made here through libevdev, or as adopted_fd_,
// the descriptor of a device that already exists. create() and adopt() both begin with destroy(),
// so the two are not held together, and fd(), devnode() and write() work on whichever is set.
const char bridge_device_name[] = "pendisplay pen";

namespace {

// The zeroed info leaves the minimum at 0: a maximum of 1000 gives an axis of 0 to 1000.
void enable_axis(libevdev *dev, unsigned code, int maximum, int resolution)
{
	input_absinfo info = {};
	info.maximum = maximum;
	info.resolution = resolution;
	libevdev_enable_event_code(dev, EV_ABS, code, &info);
}

// What to do about a /dev/uinput that cannot be opened.
std::string uinput_hint(int err)
{
	if (err == ENOENT || err == ENODEV || err == ENXIO)
		return " (the kernel's uinput module is not loaded: 'modprobe uinput', or uinput in "
		       "/etc/modules-load.d/ to load it at boot)";
	if (err == EACCES || err == EPERM)
		return " (install the udev rule 70-pendisplay-uinput.rules, which lets the user at the seat "
		       "write it, and log in again)";
	return "";
}

} // namespace

bool UinputTablet::create(const TabletAxes &axes, uint16_t vendor, uint16_t product, std::string &error)
{
	destroy();
	libevdev *dev = libevdev_new();
	if (!dev) {
		error = "cannot describe the tablet device";
		return false;
	}
	libevdev_set_name(dev, bridge_device_name);
	libevdev_set_id_bustype(dev, BUS_USB);
	libevdev_set_id_vendor(dev, vendor);
	libevdev_set_id_product(dev, product);
	libevdev_enable_property(dev, INPUT_PROP_DIRECT);
	libevdev_enable_event_code(dev, EV_KEY, BTN_TOOL_PEN, nullptr);
	libevdev_enable_event_code(dev, EV_KEY, BTN_TOUCH, nullptr);
	enable_axis(dev, ABS_X, axes.x_max, axes.x_resolution);
	enable_axis(dev, ABS_Y, axes.y_max, axes.y_resolution);
	enable_axis(dev, ABS_PRESSURE, axes.pressure_max, 0);

	// Non-blocking: a frame that cannot go out is dropped, the pen goes on.
	int fd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		error = std::string("cannot open /dev/uinput: ") + strerror(errno) + uinput_hint(errno);
		libevdev_free(dev);
		return false;
	}
	// The device keeps using fd, but dev is only its description and can be freed whatever the
	// result. On failure fd is still ours to close.
	int rc = libevdev_uinput_create_from_device(dev, fd, &device_);
	libevdev_free(dev);
	if (rc < 0) {
		error = std::string("cannot create the uinput device: ") + strerror(-rc);
		close(fd);
		device_ = nullptr;
		return false;
	}
	return true;
}

namespace {

// The event node of a uinput device, from its sysfs name, as libevdev
// finds that of a device it made.
std::string event_node_of(int fd)
{
	char name[64] = {};
	// One byte less than the zeroed buffer is offered, so the name stays terminated. A name of
	// input27 whose folder holds event12 gives /dev/input/event12.
	if (ioctl(fd, UI_GET_SYSNAME(sizeof name - 1), name) < 0)
		return "";
	std::string folder = std::string("/sys/devices/virtual/input/") + name;
	DIR *dir = opendir(folder.c_str());
	if (!dir)
		return "";
	std::string node;
	while (dirent *e = readdir(dir))
		if (strncmp(e->d_name, "event", 5) == 0)
			node = std::string("/dev/input/") + e->d_name;
	closedir(dir);
	return node;
}

} // namespace

// On success the descriptor belongs to this object and destroy() closes it; on false it stays the
// caller's, though any device held before is already gone.
bool UinputTablet::adopt(int fd)
{
	destroy();
	std::string node = event_node_of(fd);
	if (node.empty())
		return false;
	adopted_fd_ = fd;
	adopted_devnode_ = node;
	return true;
}

int UinputTablet::fd() const
{
	return device_ ? libevdev_uinput_get_fd(device_) : adopted_fd_;
}

void UinputTablet::destroy()
{
	if (adopted_fd_ >= 0) {
		ioctl(adopted_fd_, UI_DEV_DESTROY);
		close(adopted_fd_);
		adopted_fd_ = -1;
		adopted_devnode_.clear();
	}
	if (!device_)
		return;
	// libevdev leaves a descriptor it did not open to its owner.
	int fd = libevdev_uinput_get_fd(device_);
	// This frees device_, which is why its descriptor is fetched beforehand.
	libevdev_uinput_destroy(device_);
	close(fd);
	device_ = nullptr;
}

bool UinputTablet::write(const PenFrame &frame)
{
	if (!created() || frame.empty())
		return false;
	size_t bytes = sizeof(input_event) * size_t(frame.count);
	ssize_t n;
	do
		n = ::write(fd(), frame.events, bytes);
	while (n < 0 && errno == EINTR);
	// Six events of 24 bytes must return 144; a short count or -1 is a failure, and only an
	// interrupted write is repeated.
	return n == ssize_t(bytes);
}

std::string UinputTablet::devnode() const
{
	if (adopted_fd_ >= 0)
		return adopted_devnode_;
	const char *node = device_ ? libevdev_uinput_get_devnode(device_) : nullptr;
	return node ? node : "";
}
