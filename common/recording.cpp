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
	// Appends to out without clearing it, so bytes before a bad one stay there. A line with
	// nothing left succeeds and adds nothing; callers check the count themselves.
	for (std::string byte; fields >> byte;) {
		char *end;
		unsigned long v = strtoul(byte.c_str(), &end, 16);
		// The length test refuses "0x2" and "002", which strtoul would accept. "-1" fits in two
		// characters but wraps to a huge value, so the range test catches it.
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
			// The bus number is hex, as recording_header writes it; std::dec then puts the stream
			// back to decimal.
			if (word == "bus")
				words >> std::hex >> device->bus >> std::dec;
			else if (word == "on")
				words >> device->node;
		}
	} else if (key == "name") {
		// "# name " is 7 characters. Taking the rest of the line whole, not word by word, keeps
		// the spaces inside a name such as "Pen Display".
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
	// last moves only once the report is accepted, so a refused line leaves the order check where
	// it was.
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
	if (!(fields >> r.offset_ms)) {
		error = at_line(number, "bad offset: a line is a time in milliseconds, then the report's bytes in hex");
		return false;
	}
	// last starts at 0, so a negative first offset is refused too. Equal offsets pass.
	if (r.offset_ms < last) {
		error = at_line(number, "decreasing offset");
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
	// Dropping two characters relies on is_hid_recorder_line having matched first, which
	// guarantees the letter and the colon.
	std::istringstream fields(line.substr(2));
	std::string bad;
	if (kind == 'N' || kind == 'P') {
		if (device)
			(kind == 'N' ? device->name : device->phys) = line.size() > 3 ? line.substr(3) : "";
		return true;
	}
	if (kind == 'I') {
		unsigned bus, vendor, product;
		// Read into locals first, so a malformed line leaves the device as it was.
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
		// The length is decimal and the bytes are hex: "R: 2 a1 00" gives n = 2 and two bytes. A
		// count that differs from n is refused.
		if (!(fields >> n) || !hex_bytes(fields, descriptor, bad) || descriptor.size() != n) {
			error = at_line(number, "R: wants the descriptor's length and then its bytes");
			return false;
		}
		if (device)
			device->descriptor = descriptor;
		return true;
	}
	if (kind != 'E')
		return true; // D: and the like say nothing the replay needs
	std::string stamp;
	size_t n;
	RecordedReport r;
	long seconds = 0, micros = 0;
	char dot = 0;
	fields >> stamp;
	std::istringstream time(stamp);
	// Both halves are read as whole numbers, so the six-digit padding matters: 000001.005000 gives
	// 1 and 5000, which becomes 1005 ms below.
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
	// A project line begins with a number, never a capital and a colon, so the two formats cannot
	// be confused. The choice is made afresh for each line.
	return line.size() >= 2 && line[1] == ':' && line[0] >= 'A' && line[0] <= 'Z';
}

// Takes the line ending and, on the first line, a byte-order mark off.
// UTF-16 text (its mark, or NULs) is no recording.
bool clean_line(std::string &line, int number, std::string &error)
{
	if (!line.empty() && line.back() == '\r')
		line.pop_back();
	// The mark has to go before the caller looks at line[0], or a leading "#" or "R:" would not be
	// recognised.
	if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
		line.erase(0, 3);
	if (number == 1 && (line.rfind("\xFF\xFE", 0) == 0 || line.rfind("\xFE\xFF", 0) == 0)) {
		error = at_line(number, "UTF-16 text; a recording is plain ASCII text");
		return false;
	}
	return true;
}

// A last line without its newline that did not parse, or whose report is
// shorter than the one before, was cut short while it was written.
bool cut_short(bool parsed, const std::vector<RecordedReport> &out, size_t before)
{
	if (!parsed)
		return true;
	// before is the report count ahead of this line. The first test asks whether the line added a
	// report, the second whether there is an earlier one to compare with: 5 bytes after a report
	// of 8 counts as cut, while a lone first report is never judged by length.
	return out.size() > before && before > 0 && out.back().report.size() < out[before - 1].report.size();
}

} // namespace

// Reports are appended to out, and those parsed before a bad line stay there on failure. Read
// error only after a false return: skipping a torn line can leave text in it.
bool parse_recording(std::istream &lines, std::vector<RecordedReport> &out, std::string &error,
		     RecordedDevice *device, int *torn_line)
{
	std::string line;
	double last = 0;
	if (torn_line)
		*torn_line = 0;
	for (int number = 1; std::getline(lines, line); number++) {
		// getline sets eof only when it ran out of input before finding a newline, so this is true
		// just for a last line without one.
		bool unterminated = lines.eof();
		if (!clean_line(line, number, error))
			return false;
		if (line.empty())
			continue;
		// Comments are dealt with before the torn-line check, so a cut-short comment is never
		// reported as torn.
		if (line[0] == '#') {
			project_comment(line, device);
			continue;
		}
		size_t before = out.size();
		double last_before = last;
		bool ok = is_hid_recorder_line(line) ? parse_hid_recorder_line(line, number, last, out, device, error)
						     : parse_project_line(line, number, last, out, error);
		if (!unterminated || !cut_short(ok, out, before)) {
			if (!ok)
				return false;
			continue;
		}
		// A torn line may still have parsed and added a shortened report; this takes it out again.
		out.resize(before);
		last = last_before;
		if (!torn_line) {
			error = at_line(number, "cut short (the last line, with no newline)");
			return false;
		}
		*torn_line = number;
	}
	return true;
}

bool parse_recording(const std::string &text, std::vector<RecordedReport> &out, std::string &error,
		     RecordedDevice *device, int *torn_line)
{
	std::istringstream lines(text);
	return parse_recording(lines, out, error, device, torn_line);
}

RecordedDevice recorded_device(std::istream &lines)
{
	RecordedDevice device;
	std::vector<RecordedReport> none;
	std::string line, ignored;
	double last = 0;
	for (int number = 1; std::getline(lines, line); number++) {
		if (!clean_line(line, number, ignored))
			break;
		if (line.empty())
			continue;
		if (line[0] == '#') {
			project_comment(line, &device);
			continue;
		}
		// E: lines stop the loop before they reach the parser, so none stays empty and last stays
		// 0.
		if (!is_hid_recorder_line(line) || line[0] == 'E')
			break; // the first report: the header is over
		parse_hid_recorder_line(line, number, last, none, &device, ignored);
	}
	return device;
}

std::string recording_header(const RecordedDevice &device)
{
	std::string text = "# pendisplay recording 1\n";
	char field[96];
	// With both ids 0 the device and descriptor lines are left out, since 0 means the recording
	// does not say.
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
	// Three decimals of a millisecond keep microsecond steps: 5 is written as 5.000.
	snprintf(field, sizeof field, "%.3f", report.offset_ms);
	return field + hex_text(report.report) + "\n";
}

std::string hid_recorder_header(const RecordedDevice &device)
{
	// project_comment finds no key it knows in this line, so the node is here for people and is
	// not read back.
	std::string text = "# pendisplay-tool recording";
	if (!device.node.empty())
		text += " of " + device.node;
	text += "\nR: " + std::to_string(device.descriptor.size()) + hex_text(device.descriptor) + "\n";
	text += "N: " + device.name + "\n";
	text += "P: " + device.phys + "\n";
	char field[64];
	snprintf(field, sizeof field, "I: %x %04x %04x\n", device.bus, device.vendor, device.product);
	return text + field;
}

std::string hid_recorder_line(const RecordedReport &report)
{
	// The parser refuses negative times, so an offset below 0 is written as 0.
	double ms = report.offset_ms < 0 ? 0 : report.offset_ms;
	// Rounding the total before splitting it carries into the seconds: 999.9996 ms becomes 1000000
	// micros and prints as 000001.000000, not as a seven-digit fraction.
	long micros_total = std::lround(ms * 1000);
	char field[48];
	snprintf(field, sizeof field, "E: %06ld.%06ld %zu", micros_total / 1000000, micros_total % 1000000,
		 report.report.size());
	return field + hex_text(report.report) + "\n";
}

std::string RecordingWriter::header(const RecordedDevice &device) const
{
	return hid_recorder_ ? hid_recorder_header(device) : recording_header(device);
}

std::string RecordingWriter::line(const RecordedReport &report)
{
	if (!hid_recorder_)
		return recording_line(report);
	// Only the first call sets the base, so reports must come in time order. Offsets 5000.250 and
	// 5005.250 give 000000.000000 and 000000.005000.
	if (!started_) {
		started_ = true;
		first_ms_ = report.offset_ms;
	}
	return hid_recorder_line({report.offset_ms - first_ms_, report.report});
}

std::string format_recording(const std::vector<RecordedReport> &reports)
{
	std::string text = recording_header(RecordedDevice{});
	for (const RecordedReport &r : reports)
		text += recording_line(r);
	return text;
}

} // namespace recording
