// Attaching on the command line: the hints when no pen display is there, the wait for one.
#include "cli/attach.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "cli/json.h"
#include "cli/output.h"
#include "cli/stop_signals.h"
#include "pen/attached_pen.h"
#include "pen/hidraw_arrivals.h"
#include "pen/library_attach.h"
#include "pendisplay_diag.h"

namespace {

// The hint shown when no pen display was found.
std::string no_device_hint()
{
	return "no pen display found. Check that:\n"
	       "  - the device is plugged in (lsusb lists " +
	       accepted_ids_text() +
	       ");\n"
	       "  - the permissions of /dev/hidraw0.." +
	       std::to_string(pendisplay_scanned_nodes - 1) +
	       " let you open them (install the udev rule\n"
	       "    70-pendisplay.rules, then replug the device);\n"
	       "  - DISPLAY is set and 'xrandr' lists the pen display as a connected output.\n"
	       "Run 'pendisplay-tool doctor' to see which of these it is.\n";
}

// Whether sysfs names the node's device as some other than a pen display.
bool known_other_device(int n)
{
	std::string path = "/sys/class/hidraw/hidraw" + std::to_string(n) + "/device/uevent";
	FILE *f = fopen(path.c_str(), "re");
	if (!f)
		return false;
	bool other = false;
	char line[256];
	unsigned bus, vendor, product;
	while (fgets(line, sizeof line, f))
		if (sscanf(line, "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3)
			other = !accepted_pen(vendor, product);
	fclose(f);
	return other;
}

// Nodes among those the library scans that exist but this user cannot
// open, leaving out those sysfs names as other devices.
std::string refused_nodes()
{
	std::string text;
	for (int n = 0; n < pendisplay_scanned_nodes; n++) {
		std::string path = "/dev/hidraw" + std::to_string(n);
		int f = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
		int err = errno;
		if (f >= 0) {
			close(f);
			continue;
		}
		if (err != ENOENT && err != ENODEV && err != ENXIO && !known_other_device(n))
			text += "  " + path + " cannot be opened: " + strerror(err) + "\n";
	}
	return text;
}

} // namespace

bool attach_or_explain(bool json)
{
	if (attach_library() == 1)
		return true;
	std::string refused = refused_nodes();
	std::string hint = refused.empty() ? no_device_hint()
					   : "no pen display could be opened:\n" + refused +
						     "Install the udev rule 70-pendisplay.rules and replug the device, "
						     "or run 'pendisplay-tool doctor'.\n";
	if (json)
		fprintf(tool_out(), "{\"attached\": false, \"hint\": %s}\n", json_text(hint).c_str());
	else
		fputs(hint.c_str(), stderr);
	return false;
}

std::string openable_nodes()
{
	return openable_hidraw_nodes();
}

namespace {

// Why the wait goes on, said once for each new reason.
void say_waiting(std::string &said)
{
	std::string refused = refused_nodes();
	std::string reason = refused.empty() ? "pendisplay-tool: no pen display yet; waiting for one (Ctrl-C to give up)\n"
					     : "pendisplay-tool: no pen display could be opened:\n" + refused +
						       "Install the udev rule 70-pendisplay.rules and replug the device; "
						       "waiting until one can be opened (Ctrl-C to give up)\n";
	if (reason != said)
		fputs(reason.c_str(), stderr);
	said = reason;
}

} // namespace

bool attach_or_wait(bool wait)
{
	if (!wait)
		return attach_or_explain(false);
	if (attach_library() == 1)
		return true;
	std::string said;
	say_waiting(said);
	HidrawArrivals arrivals;
	std::string openable = openable_nodes();
	for (;;) {
		// A node that comes or changes (udev applied its rules) wakes the
		// wait at once; the look at the nodes now and then catches a
		// permission changed by hand, which sends no notice.
		pollfd p[2] = {{stop_signal_fd(), POLLIN, 0}, {arrivals.fd(), POLLIN, 0}};
		poll(p, 2, recheck_ms);
		if (stop_requested())
			return false;
		bool news = false;
		if (p[1].revents & POLLIN) {
			HidrawNews n = arrivals.read();
			news = n.added || n.changed;
		}
		std::string now = openable_nodes();
		if (!news && now == openable)
			continue;
		openable = now;
		if (attach_library() == 1) {
			fprintf(stderr, "pendisplay-tool: pen display found at %s\n", attached_node().c_str());
			return true;
		}
		say_waiting(said);
	}
}
