// Checks a hid-recorder file line by line against what hid-recorder writes for one device.
#include "hid_recorder_check.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace {

// Reads a recording line by line and returns the first complaint as text, an empty string meaning
// none. hid_recorder_problem feeds one Checker, which passes each line by its first letter to
// header or event; both depend on the letters seen and the last time, so line order matters. The
// inner helpers give a bare reason, and their callers put the letter and line number in front.
bool all_hex(const std::string &s, size_t width)
{
	if (s.size() != width)
		return false;
	for (char c : s)
		if (!isxdigit(static_cast<unsigned char>(c)) || isupper(static_cast<unsigned char>(c)))
			return false;
	return true;
}

bool all_digits(const std::string &s, size_t width)
{
	if (s.size() != width)
		return false;
	for (char c : s)
		if (!isdigit(static_cast<unsigned char>(c)))
			return false;
	return true;
}

// "LEN b1 b2 ...": a decimal length, then that many bytes of two hex digits.
std::string sized_bytes(std::istringstream &fields, bool may_be_empty)
{
	std::string length;
	// Passing the string's own size leaves only the digit test, which turns away "-3" before stoul
	// sees it.
	if (!(fields >> length) || length.empty() || !all_digits(length, length.size()))
		return "wants a decimal length first";
	size_t n = std::stoul(length);
	if (n == 0 && !may_be_empty)
		return "is empty";
	size_t count = 0;
	// Reads to the end of the line, so surplus bytes are caught as well as missing ones: "2 0a ff
	// 01" says 2 but holds 3.
	for (std::string byte; fields >> byte; count++)
		if (!all_hex(byte, 2))
			return "has '" + byte + "' where a byte of two lower-case hex digits goes";
	if (count != n)
		return "says " + std::to_string(n) + " bytes but holds " + std::to_string(count);
	return "";
}

// "SSSSSS.UUUUUU": six digits of seconds, a dot, six of microseconds.
bool stamp(const std::string &s, long &micros)
{
	// The size test comes first and keeps s[6] in range. "000001.250000" gives 1250000.
	if (s.size() != 13 || s[6] != '.' || !all_digits(s.substr(0, 6), 6) || !all_digits(s.substr(7), 6))
		return false;
	micros = std::stol(s.substr(0, 6)) * 1000000 + std::stol(s.substr(7));
	return true;
}

struct Checker {
	std::string seen; // the header letters in order
	// While it is -1 no event has been accepted: header lines are still allowed, and the next
	// event must be at zero.
	long last = -1;   // the last E: time, in microseconds

	std::string header(char kind, const std::string &rest)
	{
		if (last >= 0)
			return std::string(1, kind) + ": after the first E: line";
		if (seen.find(kind) != std::string::npos)
			return std::string(1, kind) + ": twice in a one-device file";
		seen += kind;
		std::istringstream fields(rest);
		if (kind == 'R') {
			std::string why = sized_bytes(fields, false);
			return why.empty() ? "" : "R: " + why;
		}
		if (kind == 'N')
			return rest.empty() ? "N: is empty" : "";
		if (kind == 'P')
			return "";
		std::string bus, vendor, product, extra;
		fields >> bus >> vendor >> product;
		// A missing vendor or product stays empty and fails the width of 4; a fourth field makes
		// the last read succeed and is refused too.
		if (bus.empty() || !all_hex(bus, bus.size()) || !all_hex(vendor, 4) || !all_hex(product, 4) ||
		    fields >> extra)
			return "I: wants a bus, then the vendor and product in four hex digits each";
		return "";
	}

	std::string event(const std::string &rest)
	{
		// Letters are stored as they arrive, so this one comparison checks both that all four are
		// there and their order: "RPNI" fails.
		if (seen != "RNPI")
			return "E: before the header R:, N:, P:, I: is whole";
		std::istringstream fields(rest);
		std::string time;
		long micros;
		fields >> time;
		if (!stamp(time, micros))
			return "E: time '" + time + "' is not SSSSSS.UUUUUU";
		if (last < 0 && micros != 0)
			return "E: the first report's time is " + time + ", not 000000.000000";
		// Equal times pass; two reports may share a microsecond.
		if (micros < last)
			return "E: the time goes back";
		last = micros;
		std::string why = sized_bytes(fields, false);
		return why.empty() ? "" : "E: " + why;
	}

	std::string line(const std::string &line)
	{
		if (line.empty() || line[0] == '#')
			return "";
		// The space is required even when nothing follows: "P: " passes, "P:" does not.
		if (line.size() < 3 || line[1] != ':' || line[2] != ' ')
			return "not a comment nor an 'X: ' line";
		char kind = line[0];
		std::string rest = line.substr(3);
		if (kind == 'D')
			return "D: in a one-device file";
		if (kind == 'E')
			return event(rest);
		if (std::string("RNPI").find(kind) != std::string::npos)
			return header(kind, rest);
		return std::string(1, kind) + ": is no line hid-recorder writes";
	}
};

} // namespace

std::string hid_recorder_problem(const std::string &text)
{
	Checker check;
	std::istringstream lines(text);
	int number = 1;
	for (std::string line; std::getline(lines, line); number++) {
		// getline reaches end of file while still returning a line only when the closing newline
		// is absent.
		if (lines.eof())
			return "line " + std::to_string(number) + ": no newline at the end";
		std::string why = check.line(line);
		if (!why.empty())
			return "line " + std::to_string(number) + ": " + why;
	}
	if (check.seen != "RNPI")
		return "the header R:, N:, P:, I: is not whole";
	if (check.last < 0)
		return "no E: line";
	return "";
}
