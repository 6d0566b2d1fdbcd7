// Reading and writing pen recordings (shared with pendisplay-tool, which records them).
#include "recording.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace recording {
namespace {

std::string at_line(int number, const std::string &what) { return "line " + std::to_string(number) + ": " + what; }

// Reads hex bytes to the end of the line into out.
bool hex_bytes(std::istringstream &fields, Bytes &out, std::string &bad)
{
	for (std::string byte; fields >> byte;) {
		char *end;
		unsigned long v = strtoul(byte.c_str(), &end, 16);
		if (*end || byte.size() > 2 || v > 0xFF) {
			bad = byte;
			return false;
		}
		out.push_back(uint8_t(v));
	}
	return true;
}

std::string hex_text(const Bytes &bytes)
{
	std::string text;
	char field[8];
	for (uint8_t b : bytes) {
		snprintf(field, sizeof field, " %02x", b);
		text += field;
	}
	return text;
}

// "# device 2f52:6621 bus 3 on /dev/hidraw3", "# name TEXT" and "# descriptor N bytes".
void project_comment(const std::string &line, RecordedDevice *device)
{
	if (!device)
		return;
	std::istringstream words(line.substr(1));
	std::string key;
	words >> key;
	if (key == "device") {
		std::string ids, word;
		words >> ids;
		sscanf(ids.c_str(), "%x:%x", &device->vendor, &device->product);
		while (words >> word) {
			if (word == "bus")
				words >> std::hex >> device->bus >> std::dec;
			else if (word == "on")
				words >> device->node;
		}
	} else if (key == "name") {
		device->name = line.size() > 7 ? line.substr(7) : "";
	} else if (key == "descriptor") {
		size_t n = 0;
		std::string bad;
		device->descriptor.clear();
		if (words >> n)
			hex_bytes(words, device->descriptor, bad);
	}
}

// Keeps a parsed report, which holds 1 to 64 bytes, and its time.
bool keep_report(RecordedReport &&r, int number, double &last, std::vector<RecordedReport> &out,
		 std::string &error)
{
	if (r.report.empty() || r.report.size() > 64) {
		error = at_line(number, "a report holds 1 to 64 bytes");
		return false;
	}
	last = r.offset_ms;
	out.push_back(std::move(r));
	return true;
}

bool parse_project_line(const std::string &line, int number, double &last, std::vector<RecordedReport> &out,
			std::string &error)
{
	std::istringstream fields(line);
	RecordedReport r;
	std::string bad;
	if (!(fields >> r.offset_ms) || r.offset_ms < last) {
		error = at_line(number, "bad or decreasing offset");
		return false;
	}
	if (!hex_bytes(fields, r.report, bad)) {
		error = at_line(number, "bad byte '" + bad + "'");
		return false;
	}
	return keep_report(std::move(r), number, last, out, error);
}

// One "X: ..." line of hid-recorder's format.
bool parse_hid_recorder_line(const std::string &line, int number, double &last, std::vector<RecordedReport> &out,
			     RecordedDevice *device, std::string &error)
{
	char kind = line[0];
	std::istringstream fields(line.substr(2));
	std::string bad;
	if (kind == 'N') {
		if (device)
			device->name = line.size() > 3 ? line.substr(3) : "";
		return true;
	}
	if (kind == 'I') {
		unsigned bus, vendor, product;
		if (!(fields >> std::hex >> bus >> vendor >> product)) {
			error = at_line(number, "I: wants bus, vendor and product in hex");
			return false;
		}
		if (device)
			device->bus = bus, device->vendor = vendor, device->product = product;
		return true;
	}
	if (kind == 'R') {
		size_t n;
		Bytes descriptor;
		if (!(fields >> n) || !hex_bytes(fields, descriptor, bad) || descriptor.size() != n) {
			error = at_line(number, "R: wants the descriptor's length and then its bytes");
			return false;
		}
		if (device)
			device->descriptor = descriptor;
		return true;
	}
	if (kind != 'E')
		return true; // D:, P: and the like say nothing the replay needs
	std::string stamp;
	size_t n;
	RecordedReport r;
	long seconds = 0, micros = 0;
	char dot = 0;
	fields >> stamp;
	std::istringstream time(stamp);
	if (!(time >> seconds >> dot >> micros) || dot != '.' || seconds < 0 || micros < 0 || micros > 999999) {
		error = at_line(number, "E: wants seconds.microseconds first");
		return false;
	}
	r.offset_ms = seconds * 1000.0 + micros / 1000.0;
	if (r.offset_ms < last) {
		error = at_line(number, "decreasing time");
		return false;
	}
	if (!(fields >> n) || !hex_bytes(fields, r.report, bad) || r.report.size() != n) {
		error = at_line(number, "E: wants the report's length and then its bytes");
		return false;
	}
	return keep_report(std::move(r), number, last, out, error);
}

bool is_hid_recorder_line(const std::string &line)
{
	return line.size() >= 2 && line[1] == ':' && line[0] >= 'A' && line[0] <= 'Z';
}

} // namespace

bool parse_recording(const std::string &text, std::vector<RecordedReport> &out, std::string &error,
		     RecordedDevice *device)
{
	std::istringstream lines(text);
	std::string line;
	double last = 0;
	for (int number = 1; std::getline(lines, line); number++) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty())
			continue;
		if (line[0] == '#') {
			project_comment(line, device);
			continue;
		}
		bool ok = is_hid_recorder_line(line) ? parse_hid_recorder_line(line, number, last, out, device, error)
						     : parse_project_line(line, number, last, out, error);
		if (!ok)
			return false;
	}
	return true;
}

std::string recording_header(const RecordedDevice &device)
{
	std::string text = "# pendisplay recording 1\n";
	char field[96];
	if (device.vendor || device.product) {
		snprintf(field, sizeof field, "# device %04x:%04x bus %x", device.vendor, device.product, device.bus);
		text += field;
		if (!device.node.empty())
			text += " on " + device.node;
		text += "\n";
	}
	if (!device.name.empty())
		text += "# name " + device.name + "\n";
	if (device.vendor || device.product)
		text += "# descriptor " + std::to_string(device.descriptor.size()) + hex_text(device.descriptor) + "\n";
	return text + "# offset_ms report bytes in hex\n";
}

std::string recording_line(const RecordedReport &report)
{
	char field[32];
	snprintf(field, sizeof field, "%.3f", report.offset_ms);
	return field + hex_text(report.report) + "\n";
}

std::string hid_recorder_header(const RecordedDevice &device)
{
	std::string text = "# pendisplay-tool recording";
	if (!device.node.empty())
		text += " of " + device.node;
	text += "\nD: 0\n";
	text += "R: " + std::to_string(device.descriptor.size()) + hex_text(device.descriptor) + "\n";
	text += "N: " + device.name + "\n";
	char field[64];
	snprintf(field, sizeof field, "I: %x %04x %04x\n", device.bus, device.vendor, device.product);
	return text + field;
}

std::string hid_recorder_line(const RecordedReport &report)
{
	double ms = report.offset_ms < 0 ? 0 : report.offset_ms;
	long micros_total = std::lround(ms * 1000);
	char field[48];
	snprintf(field, sizeof field, "E: %06ld.%06ld %zu", micros_total / 1000000, micros_total % 1000000,
		 report.report.size());
	return field + hex_text(report.report) + "\n";
}

std::string format_recording(const std::vector<RecordedReport> &reports)
{
	std::string text = recording_header(RecordedDevice{});
	for (const RecordedReport &r : reports)
		text += recording_line(r);
	return text;
}

} // namespace recording
