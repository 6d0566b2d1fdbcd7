// pendisplay-tool status: attach and describe the node, the monitor and the device record.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <climits>
#include <csignal>
#include <thread>

#include "json_text.h"
#include "pendisplay_diag.h"
#include "tool.h"

// Attaches to a pen display through the library, or explains why it could not, and reports what is
// attached. A GetDeviceStatus result of 1 is the sign of success, whether asked once or polled
// until a signal arrives. Hidraw nodes are probed after a failed attach, so that nodes that exist
// but refuse to open get their own hint. Once attached, command_status combines the device record
// with the monitor choice and prints both as JSON or text; its exit code tells a missing device
// from missing monitor geometry.
const char no_device_hint[] = "no pen display found. Check that:\n"
			      "  - the device is plugged in (lsusb lists 2f52:6621 or 05af:0061);\n"
			      "  - the permissions of /dev/hidraw0..19 let you open them (install the udev rule\n"
			      "    70-pendisplay.rules, then replug the device);\n"
			      "  - DISPLAY is set and 'xrandr' lists the pen display as a connected output.\n"
			      "Run 'pendisplay-tool doctor' to see which of these it is.\n";

namespace {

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
	// HID_ID=0003:00002F52:00006621 reads as vendor 0x2f52, product 0x6621, so other stays false.
	// It also stays false without such a line, and the node is then still reported.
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
	for (int n = 0; n < 20; n++) {
		std::string path = "/dev/hidraw" + std::to_string(n);
		int f = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
		// Saved at once, because close and the sysfs lookup below can overwrite errno before
		// strerror needs it.
		int err = errno;
		if (f >= 0) {
			close(f);
			continue;
		}
		// The three excluded errors mean no device is behind the number; others, such as EACCES,
		// are worth reporting.
		if (err != ENOENT && err != ENODEV && err != ENXIO && !known_other_device(n))
			text += "  " + path + " cannot be opened: " + strerror(err) + "\n";
	}
	return text;
}

} // namespace

bool accepted_pen(unsigned vendor, unsigned product)
{
	// The numbers count only as pairs: 2f52:0061 is refused.
	return (vendor == 0x2F52 && product == 0x6621) || (vendor == 0x05AF && product == 0x0061);
}

bool attach_or_explain(bool json)
{
	if (GetDeviceStatus() == 1)
		return true;
	std::string refused = refused_nodes();
	std::string hint = refused.empty() ? no_device_hint
					   : "no pen display could be opened:\n" + refused +
						     "Install the udev rule 70-pendisplay.rules and replug the device, "
						     "or run 'pendisplay-tool doctor'.\n";
	// JSON callers get an object on the tool's output even on failure; the plain hint goes to
	// standard error.
	if (json)
		fprintf(tool_out(), "{\"attached\": false, \"hint\": %s}\n", json_text(hint).c_str());
	else
		fputs(hint.c_str(), stderr);
	return false;
}

namespace {

volatile sig_atomic_t wait_interrupted;
void on_wait_interrupt(int) { wait_interrupted = 1; }

} // namespace

bool attach_for_watch(const Options &o)
{
	if (!o.wait)
		return attach_or_explain(false);
	if (GetDeviceStatus() == 1)
		return true;
	fprintf(stderr, "pendisplay-tool: no pen display yet; waiting for one (Ctrl-C to give up)\n");
	struct sigaction act = {};
	act.sa_handler = on_wait_interrupt;
	sigaction(SIGINT, &act, nullptr);
	sigaction(SIGTERM, &act, nullptr);
	sigaction(SIGHUP, &act, nullptr);
	// A signal only sets the flag, so the wait ends at the next test of it, up to about 200 ms
	// later.
	while (!wait_interrupted) {
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		if (GetDeviceStatus() == 1) {
			fprintf(stderr, "pendisplay-tool: pen display found at %s\n", attached_node().c_str());
			return true;
		}
	}
	return false;
}

std::string attached_node()
{
	char link[64], path[PATH_MAX];
	snprintf(link, sizeof link, "/proc/self/fd/%d", __atomic_load_n(&fd, __ATOMIC_ACQUIRE));
	// readlink adds no terminating null, so the string takes its length from n. With no open
	// descriptor the link does not exist and the result is "unknown".
	ssize_t n = readlink(link, path, sizeof path - 1);
	return n > 0 ? std::string(path, size_t(n)) : "unknown";
}

int command_status(const Options &o)
{
	if (!attach_or_explain(o.json))
		return exit_no_device;
	// Zeroed first, so a field the library leaves unset prints as 0 or as empty text.
	tagDEVICE_INFO info = {};
	GetDeviceInfo(&info);
	const MONITOR_BOUNDS &b = info.MonitorBounds;
	std::string node = attached_node();
	MonitorChoice choice = choose_monitor();
	// An empty reason means there is geometry; this, not the bounds, decides the exit code in both
	// formats.
	std::string missing = missing_monitor_reason(choice);
	FILE *out = tool_out();
	if (o.json) {
		// Width and height are differences: left 1920 and right 3840 give x 1920, width 1920. The
		// %s places have no quotes because json_text must supply them, while true, false and null
		// go in bare.
		fprintf(out,
			"{\"attached\": true, \"node\": %s, "
			"\"monitor\": {\"found\": %s, \"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d, "
			"\"output\": %s, \"rule\": %s, \"problem\": %s}, "
			"\"device\": {\"manufacturer\": %s, \"productCode\": %s, \"version\": %s, \"model\": %s, "
			"\"bounds\": {\"left\": %d, \"top\": %d, \"right\": %d, \"bottom\": %d}, "
			"\"infoValue1\": %d, \"infoValue2\": %d}}\n",
			json_text(node).c_str(), missing.empty() ? "true" : "false", b.left, b.top, b.right - b.left,
			b.bottom - b.top, json_text(choice.chosen_output).c_str(), json_text(choice.rule).c_str(),
			missing.empty() ? "null" : json_text(missing).c_str(), json_text(info.manufacturer).c_str(),
			json_text(info.productCode).c_str(), json_text(info.version).c_str(),
			json_text(info.model).c_str(), b.left, b.top, b.right, b.bottom, info.infoValue1,
			info.infoValue2);
		return missing.empty() ? exit_done : exit_no_monitor;
	}
	fprintf(out, "attached:  %s\n", node.c_str());
	if (missing.empty()) {
		fprintf(out, "monitor:   %dx%d at +%d+%d on the desktop\n", b.right - b.left, b.bottom - b.top, b.left,
			b.top);
		if (!choice.chosen_output.empty())
			fprintf(out, "output:    %s, %s\n", choice.chosen_output.c_str(), choice.rule.c_str());
	} else {
		fprintf(out, "monitor:   none: %s\n", missing.c_str());
	}
	fprintf(out, "device:    %s %s, model %s, version %s\n", info.manufacturer, info.productCode, info.model,
		info.version);
	fprintf(out, "bounds:    left %d, top %d, right %d, bottom %d\n", b.left, b.top, b.right, b.bottom);
	fprintf(out, "values:    %d, %d\n", info.infoValue1, info.infoValue2);
	if (!missing.empty()) {
		// Repeated on standard error so that it is still seen when the output is redirected.
		fprintf(stderr, "pendisplay-tool: no monitor geometry: %s\n", missing.c_str());
		return exit_no_monitor;
	}
	return exit_done;
}
