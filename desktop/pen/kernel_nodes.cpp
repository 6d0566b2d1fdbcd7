// The kernel's own input nodes of the attached pen: found through libudev, held back with EVIOCGRAB.
//
// Why a grab: a grab is held by the bridge's open descriptor, so it covers
// exactly this pen's nodes and nothing else, it ends when the bridge ends
// (also when it is killed: the kernel drops it with the descriptor), and a
// replugged pen gets new nodes that the bridge grabs when it attaches again.
// It keeps the node's events from every reader (libinput, the X server,
// mousedev's /dev/input/mice) at once. A udev property such as
// LIBINPUT_IGNORE_DEVICE would outlive the bridge, take a rule reload and a
// replug to undo, and hide the node from libinput only.
#include "pen/kernel_nodes.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::vector<std::string> nodes_under_hid_of(udev *u, udev_device *hidraw)
{
	std::vector<std::string> nodes;
	// The HID device is the parent that both the hidraw node and the
	// kernel's input devices hang under.
	udev_device *hid = hidraw ? udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr) : nullptr;
	if (!hid)
		return nodes;
	udev_enumerate *e = udev_enumerate_new(u);
	if (!e)
		return nodes;
	udev_enumerate_add_match_subsystem(e, "input");
	udev_enumerate_add_match_parent(e, hid);
	udev_enumerate_scan_devices(e);
	udev_list_entry *entry;
	udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
	{
		udev_device *d = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
		if (!d)
			continue;
		const char *node = udev_device_get_devnode(d);
		if (node && !strncmp(udev_device_get_sysname(d), "event", 5))
			nodes.push_back(node);
		udev_device_unref(d);
	}
	udev_enumerate_unref(e);
	// event2 before event10.
	std::sort(nodes.begin(), nodes.end(), [](const std::string &a, const std::string &b) {
		return a.size() != b.size() ? a.size() < b.size() : a < b;
	});
	return nodes;
}

std::vector<std::string> nodes_of(const struct stat &hidraw)
{
	if (!S_ISCHR(hidraw.st_mode))
		return {};
	udev *u = udev_new();
	if (!u)
		return {};
	udev_device *d = udev_device_new_from_devnum(u, 'c', hidraw.st_rdev);
	std::vector<std::string> nodes = nodes_under_hid_of(u, d);
	if (d)
		udev_device_unref(d);
	udev_unref(u);
	return nodes;
}

} // namespace

std::vector<std::string> kernel_input_nodes(int hidraw_fd)
{
	struct stat st;
	if (hidraw_fd < 0 || fstat(hidraw_fd, &st) != 0)
		return {};
	return nodes_of(st);
}

std::vector<std::string> kernel_input_nodes(const std::string &hidraw_node)
{
	struct stat st;
	if (stat(hidraw_node.c_str(), &st) != 0)
		return {};
	return nodes_of(st);
}

NodeHold node_hold(const std::string &node, std::string &why)
{
	int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		why = strerror(errno);
		return NodeHold::unknown;
	}
	NodeHold hold = NodeHold::free;
	if (ioctl(fd, EVIOCGRAB, 1) != 0)
		hold = errno == EBUSY ? NodeHold::held : NodeHold::unknown;
	else
		ioctl(fd, EVIOCGRAB, 0);
	if (hold == NodeHold::unknown)
		why = strerror(errno);
	close(fd);
	return hold;
}

void KernelNodes::hold(int hidraw_fd)
{
	std::vector<std::string> nodes = kernel_input_nodes(hidraw_fd);
	// Attaching again to the same pen (after a screen change) keeps the hold.
	if (!held_.empty() && nodes.size() == held_.size() &&
	    std::equal(nodes.begin(), nodes.end(), held_.begin(), [](const std::string &n, const Held &h) { return n == h.node; }))
		return;
	release(false);
	for (const std::string &node : nodes) {
		int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		if (fd < 0 || ioctl(fd, EVIOCGRAB, 1) != 0) {
			fprintf(stderr, "bridge: cannot hold back the pen's kernel node %s: %s; it moves the pointer too\n",
				node.c_str(), strerror(errno));
			if (fd >= 0)
				close(fd);
			continue;
		}
		held_.push_back({node, fd});
		fprintf(stderr, "bridge: holding back the pen's kernel node %s\n", node.c_str());
	}
}

void KernelNodes::release(bool say)
{
	for (const Held &h : held_) {
		// Closing drops the grab; the node is the desktop's again.
		close(h.fd);
		if (say)
			fprintf(stderr, "bridge: the pen's kernel node %s moves the pointer again\n", h.node.c_str());
	}
	held_.clear();
}
