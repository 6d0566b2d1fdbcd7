// The bed: which node paths are declared, and by which virtual device.
#include <cstring>

#include "device_state.h"
#include "test_pen.h"

namespace virtual_hid {
namespace {

std::mutex bed_lock;
struct Declared {
	std::map<std::string, std::shared_ptr<DeviceState>> by_path;
	std::vector<std::shared_ptr<DeviceState>> all; // replaced ones included
};
Declared *declared; // null without a bed

} // namespace

std::atomic<void (*)(const char *)> unowned_open_hook{nullptr};

bool owned_path(const char *path)
{
	return strncmp(path, "/dev/hidraw", 11) == 0 || strncmp(path, "/dev/usb/hiddev", 15) == 0;
}

std::shared_ptr<DeviceState> plugged_device(const char *path)
{
	std::lock_guard<std::mutex> hold(bed_lock);
	if (!declared)
		return nullptr;
	auto it = declared->by_path.find(path);
	if (it == declared->by_path.end() || it->second->dead)
		return nullptr;
	return it->second;
}

std::shared_ptr<DeviceState> declare(const std::string &path, DeviceState::Kind kind, uint16_t vendor,
				     uint16_t product)
{
	auto state = std::make_shared<DeviceState>();
	state->kind = kind;
	state->path = path;
	state->vendor = vendor;
	state->product = product;
	if (kind == DeviceState::hidraw_node) {
		state->descriptor = test_pen::descriptor();
		state->name = test_pen::name(vendor, product);
	}

	std::lock_guard<std::mutex> hold(bed_lock);
	if (!declared)
		abort(); // declare devices through a virtual_hid::Bed
	auto &slot = declared->by_path[path];
	if (slot && !slot->dead)
		abort(); // the node is taken
	slot = state;
	declared->all.push_back(state);
	return state;
}

Bed::Bed()
{
	std::lock_guard<std::mutex> hold(bed_lock);
	if (declared)
		abort(); // one bed at a time
	declared = new Declared();
}

Bed::~Bed()
{
	Declared *gone;
	{
		std::lock_guard<std::mutex> hold(bed_lock);
		gone = declared;
		declared = nullptr;
	}
	// Connections the program still holds stay valid and read as unplugged.
	for (auto &device : gone->all)
		hang_up(*device);
	delete gone;
}

Hidraw Bed::hidraw(int node, uint16_t vendor, uint16_t product)
{
	return Hidraw(declare("/dev/hidraw" + std::to_string(node), DeviceState::hidraw_node, vendor, product));
}

Hiddev Bed::hiddev(const std::string &path)
{
	return Hiddev(declare(path, DeviceState::hiddev_node));
}

int Bed::live_connections() const
{
	std::lock_guard<std::mutex> hold(bed_lock);
	int live = 0;
	for (auto &device : declared->all)
		live += device->live;
	return live;
}

} // namespace virtual_hid
