// Reading and writing pen recordings (shared with pendisplay-tool, which records them).
#include "recording.h"

#include <cstdio>
#include <sstream>

namespace vdig {

// Reports parsed before a bad line stay in out, so a caller must check the result before using
// them. Text without any report returns true and leaves out as it was.
bool parse_recording(const std::string &text, std::vector<RecordedReport> &out, std::string &error)
{
	std::istringstream lines(text);
	std::string line;
	double last = 0;
	for (int number = 1; std::getline(lines, line); number++) {
		if (line.empty() || line[0] == '#')
			continue;
		std::istringstream fields(line);
		RecordedReport r;
		std::string byte;
		// last starts at 0, so a negative first offset is refused too; equal offsets pass.
		if (!(fields >> r.offset_ms) || r.offset_ms < last) {
			error = "line " + std::to_string(number) + ": bad or decreasing offset";
			return false;
		}
		while (fields >> byte) {
			char *end;
			unsigned long v = strtoul(byte.c_str(), &end, 16);
			// The range check catches what the length check lets through: "-1" has two characters
			// but converts to a huge unsigned number.
			if (*end || byte.size() > 2 || v > 0xFF) {
				error = "line " + std::to_string(number) + ": bad byte '" + byte + "'";
				return false;
			}
			r.report.push_back(uint8_t(v));
		}
		if (r.report.empty() || r.report.size() > 64) {
			error = "line " + std::to_string(number) + ": a report holds 1 to 64 bytes";
			return false;
		}
		last = r.offset_ms;
		out.push_back(std::move(r));
	}
	return true;
}

std::string format_recording(const std::vector<RecordedReport> &reports)
{
	std::string text = "# pendisplay recording 1\n# offset_ms report bytes in hex\n";
	char field[32];
	for (const RecordedReport &r : reports) {
		// Three decimals keep microseconds: 5 becomes 5.000. Rounding never reverses two offsets,
		// so parse_recording accepts their order again.
		snprintf(field, sizeof field, "%.3f", r.offset_ms);
		text += field;
		for (uint8_t b : r.report) {
			snprintf(field, sizeof field, " %02x", b);
			text += field;
		}
		text += "\n";
	}
	return text;
}

} // namespace vdig
