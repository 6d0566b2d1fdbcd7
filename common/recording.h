// Pen recordings: raw reports with their times, in the project's format or hid-recorder's.
//
// The project's format:
//   # pendisplay recording 1
//   # device 2f52:6621 bus 3 on /dev/hidraw3
//   # descriptor 2 a1 00
//   # offset_ms report bytes in hex
//   0.000 02 00 5e 2a 7e 1a 00 02
//   5.000 02 00 60 2a 80 1a 10 02
// Blank lines and lines starting with # are comments (the device and
// descriptor lines are optional). Offsets are in milliseconds from the
// start, non-decreasing; each report is 1 to 64 bytes.
//
// hid-recorder's text format, as the Linux HID tools write and replay it:
//   R: 2 a1 00            report descriptor: its length, then its bytes
//   N: Pen Display        device name
//   I: 3 2f52 6621        bus, vendor and product in hex
//   E: 000000.005000 8 02 00 60 2a 80 1a 10 02   seconds.micros, length, bytes
// Lines starting with # are comments; other letters (D:, P:) are ignored.
#ifndef PENDISPLAY_RECORDING_H
#define PENDISPLAY_RECORDING_H

#include <cstdint>
#include <string>
#include <vector>

namespace recording {

using Bytes = std::vector<uint8_t>;

struct RecordedReport {
	double offset_ms;
	Bytes report;
};

// What a recording says about the device it was made on; ids are 0 when
// it does not say.
struct RecordedDevice {
	unsigned bus = 0, vendor = 0, product = 0;
	std::string name;
	std::string node;
	Bytes descriptor;
};

// Parses a recording of either format; on a malformed line returns false
// and says which in error. device, when given, gets what the header says.
bool parse_recording(const std::string &text, std::vector<RecordedReport> &out, std::string &error,
		     RecordedDevice *device = nullptr);
std::string format_recording(const std::vector<RecordedReport> &reports);

// Pieces for writing a recording as the reports come, one line a report.
std::string recording_header(const RecordedDevice &device);
std::string recording_line(const RecordedReport &report);
std::string hid_recorder_header(const RecordedDevice &device);
std::string hid_recorder_line(const RecordedReport &report);

} // namespace recording

#endif
