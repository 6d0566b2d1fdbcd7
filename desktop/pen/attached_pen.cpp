// The pen the library attached: the accepted ids, the node it holds, the pen's ids read from that node.
#include "pen/attached_pen.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "pendisplay_diag.h"

// Answers questions about the pen from the library's own state and the kernel. The id checks walk
// the library's table, while the node's path and the pen's ids both start from the descriptor
// attached_fd loads. Nothing is cached here, so a later call may answer differently.
bool accepted_pen(unsigned vendor, unsigned product)
{
	for (const pendisplay_device_id &id : pendisplay_accepted_devices)
		if (vendor == id.vendor && product == id.product)
			return true;
	return false;
}

std::string accepted_ids_text()
{
	std::string text;
	for (const pendisplay_device_id &id : pendisplay_accepted_devices) {
		char one[16];
		snprintf(one, sizeof one, "%04x:%04x", id.vendor, id.product);
		text += (text.empty() ? "" : " or ") + std::string(one);
	}
	return text;
}

int attached_fd()
{
	return __atomic_load_n(&fd, __ATOMIC_ACQUIRE);
}

std::string attached_node()
{
	char link[64], path[PATH_MAX];
	snprintf(link, sizeof link, "/proc/self/fd/%d", attached_fd());
	// readlink writes no terminating zero, so the returned length bounds the string; descriptor -1
	// has no such link and gives "unknown".
	ssize_t n = readlink(link, path, sizeof path - 1);
	return n > 0 ? std::string(path, size_t(n)) : "unknown";
}

bool read_attached_pen(PenIds &ids)
{
	hidraw_devinfo info = {};
	int node = attached_fd();
	if (node < 0 || ioctl(node, HIDIOCGRAWINFO, &info) != 0)
		return false;
	ids.vendor = uint16_t(info.vendor);
	ids.product = uint16_t(info.product);
	tagDEVICE_INFO record = {};
	GetDeviceInfo(&record);
	// The record's value is one above the maximum: 8192 gives 8191.
	ids.pressure_max = record.infoValue1 - 1;
	return true;
}

std::string openable_hidraw_nodes()
{
	std::string text;
	// Ascending order gives equal sets of nodes equal texts.
	for (int n = 0; n < pendisplay_scanned_nodes; n++) {
		std::string path = "/dev/hidraw" + std::to_string(n);
		int f = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
		if (f < 0)
			continue;
		close(f);
		text += path + " ";
	}
	return text;
}
