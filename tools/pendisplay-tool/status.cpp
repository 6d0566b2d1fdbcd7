// pendisplay-tool status: attach and describe the node, the monitor and the device record.
#include <unistd.h>

#include <climits>

#include "pendisplay_diag.h"
#include "tool.h"

namespace {

const char hint[] = "no pen display found. Check that:\n"
		    "  - the device is plugged in (lsusb lists 2f52:6621 or 05af:0061);\n"
		    "  - the permissions of /dev/hidraw0..19 let you open them (install the udev rule\n"
		    "    70-pendisplay.rules, then replug the device);\n"
		    "  - DISPLAY is set and 'xrandr' lists the pen display as a connected output.\n"
		    "Run with --verbose to see the library's own lines.\n";

std::string json_text(const char *s)
{
	std::string out = "\"";
	for (const char *p = s; *p; p++) {
		if (*p == '"' || *p == '\\')
			out += '\\';
		if (static_cast<unsigned char>(*p) >= 0x20)
			out += *p;
	}
	return out + "\"";
}

} // namespace

bool attach_or_explain(bool json)
{
	if (GetDeviceStatus() == 1)
		return true;
	if (json)
		fprintf(tool_out(), "{\"attached\": false, \"hint\": %s}\n", json_text(hint).c_str());
	else
		fputs(hint, stderr);
	return false;
}

std::string attached_node()
{
	char link[64], path[PATH_MAX];
	snprintf(link, sizeof link, "/proc/self/fd/%d", __atomic_load_n(&fd, __ATOMIC_ACQUIRE));
	ssize_t n = readlink(link, path, sizeof path - 1);
	return n > 0 ? std::string(path, size_t(n)) : "unknown";
}

int command_status(const Options &o)
{
	if (!attach_or_explain(o.json))
		return 1;
	tagDEVICE_INFO info = {};
	GetDeviceInfo(&info);
	const MONITOR_BOUNDS &b = info.MonitorBounds;
	std::string node = attached_node();
	FILE *out = tool_out();
	if (o.json) {
		fprintf(out,
			"{\"attached\": true, \"node\": %s, "
			"\"monitor\": {\"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d}, "
			"\"device\": {\"manufacturer\": %s, \"productCode\": %s, \"version\": %s, \"model\": %s, "
			"\"bounds\": {\"left\": %d, \"top\": %d, \"right\": %d, \"bottom\": %d}, "
			"\"infoValue1\": %d, \"infoValue2\": %d}}\n",
			json_text(node.c_str()).c_str(), b.left, b.top, b.right - b.left, b.bottom - b.top,
			json_text(info.manufacturer).c_str(), json_text(info.productCode).c_str(),
			json_text(info.version).c_str(), json_text(info.model).c_str(), b.left, b.top, b.right, b.bottom,
			info.infoValue1, info.infoValue2);
		return 0;
	}
	fprintf(out, "attached:  %s\n", node.c_str());
	fprintf(out, "monitor:   %dx%d at +%d+%d on the desktop\n", b.right - b.left, b.bottom - b.top, b.left, b.top);
	fprintf(out, "device:    %s %s, model %s, version %s\n", info.manufacturer, info.productCode, info.model,
		info.version);
	fprintf(out, "bounds:    left %d, top %d, right %d, bottom %d\n", b.left, b.top, b.right, b.bottom);
	fprintf(out, "values:    %d, %d\n", info.infoValue1, info.infoValue2);
	return 0;
}
