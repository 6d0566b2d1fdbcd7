// Pen recordings: a text file of raw reports with their time offsets.
//
//   # pendisplay recording 1
//   # offset_ms report bytes in hex
//   0.000 02 00 5e 2a 7e 1a 00 02
//   5.000 02 00 60 2a 80 1a 10 02
//
// Blank lines and lines starting with # are comments. Offsets are in
// milliseconds from the start, non-decreasing; each report is 1 to 64 bytes.
#ifndef PENDISPLAY_VIRTUAL_RECORDING_H
#define PENDISPLAY_VIRTUAL_RECORDING_H

#include <string>
#include <vector>

#include "virtual_digitizer.h"

namespace vdig {

struct RecordedReport {
	double offset_ms;
	Bytes report;
};

// Parses a recording; on a malformed line returns false and says which in error.
bool parse_recording(const std::string &text, std::vector<RecordedReport> &out, std::string &error);
std::string format_recording(const std::vector<RecordedReport> &reports);

} // namespace vdig

#endif
