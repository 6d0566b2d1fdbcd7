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
// hid-recorder's text format, as the Linux HID tools write and replay it
// (one device: no "D:" line, which only recordings of several have):
//   R: 2 a1 00            report descriptor: its length, then its bytes
//   N: Pen Display        device name
//   P: usb-0000:00:14.0-1/input0   physical path
//   I: 3 2f52 6621        bus, vendor and product in hex
//   E: 000000.000000 8 02 00 60 2a 80 1a 10 02   seconds.micros, length, bytes
// The first report's time is 000000.000000: times count from it. Lines
// starting with # are comments; other letters (D:) are ignored.
//
// Either format may start with a UTF-8 byte-order mark, which is skipped.
// Every line written ends in a newline, so a last line without one was
// cut short (a full disk, a killed writer) when it does not parse or its
// report is shorter than the one before it: a "torn" line.
#ifndef PENDISPLAY_RECORDING_H
#define PENDISPLAY_RECORDING_H

#include <cstdint>
#include <istream>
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
	std::string phys; // the physical path, hid-recorder's P: line
	std::string node;
	Bytes descriptor;
};

// Parses a recording of either format; on a malformed line returns false
// and says which in error. device, when given, gets what the header says.
// torn_line, when given, lets a torn last line be skipped: its number goes
// there (0 when there is none). Without it a torn line is refused too.
bool parse_recording(std::istream &text, std::vector<RecordedReport> &out, std::string &error,
		     RecordedDevice *device = nullptr, int *torn_line = nullptr);
bool parse_recording(const std::string &text, std::vector<RecordedReport> &out, std::string &error,
		     RecordedDevice *device = nullptr, int *torn_line = nullptr);
// What the header says, read up to the first report only: cheap on a
// long recording. Malformed header lines are passed over here; the whole
// parse refuses them.
RecordedDevice recorded_device(std::istream &text);
std::string format_recording(const std::vector<RecordedReport> &reports);

// Pieces for writing a recording as the reports come, one line a report.
// The lines take offsets as given; RecordingWriter rebases them.
std::string recording_header(const RecordedDevice &device);
std::string recording_line(const RecordedReport &report);
std::string hid_recorder_header(const RecordedDevice &device);
std::string hid_recorder_line(const RecordedReport &report);

// Writes a recording in either format as the reports come. hid-recorder's
// times count from the first report, so this writer's first E: line is
// 000000.000000 whatever clock the offsets were read from; the project's
// format keeps the offsets as given (from the start of the recording).
class RecordingWriter {
public:
	explicit RecordingWriter(bool hid_recorder) : hid_recorder_(hid_recorder) {}
	std::string header(const RecordedDevice &device) const;
	std::string line(const RecordedReport &report);

private:
	bool hid_recorder_;
	bool started_ = false;
	double first_ms_ = 0;
};

} // namespace recording

#endif
