// A monitor's identity from its EDID base block, or from what a compositor says of it.
#include "outputs/monitor_identity.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

constexpr size_t block_size = 128;
constexpr uint8_t header[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
// The four 18-byte descriptors, and the tags of the two this needs.
constexpr size_t descriptors_at = 54, descriptor_size = 18, descriptor_count = 4;
constexpr uint8_t serial_tag = 0xff, name_tag = 0xfc;
constexpr const char hwdata_pnp_ids[] = "/usr/share/hwdata/pnp.ids";

std::string trimmed(const std::string &text)
{
	size_t begin = text.find_first_not_of(' ');
	if (begin == std::string::npos)
		return "";
	size_t end = text.find_last_not_of(' ');
	return text.substr(begin, end - begin + 1);
}

// A descriptor's text: up to 13 bytes, ended by a line feed, padded with
// blanks. A byte that is not printable ASCII is left out, so that a file
// name or a terminal never gets it.
std::string descriptor_text(const uint8_t *d)
{
	std::string text;
	for (size_t i = 5; i < descriptor_size && d[i] != '\n'; i++)
		if (d[i] >= 0x20 && d[i] < 0x7f)
			text += char(d[i]);
	return trimmed(text);
}

// The descriptor of a display (pixel clock 0, not a timing) with the tag.
std::string find_descriptor(const uint8_t *edid, uint8_t tag)
{
	for (size_t n = 0; n < descriptor_count; n++) {
		const uint8_t *d = edid + descriptors_at + n * descriptor_size;
		if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == tag)
			return descriptor_text(d);
	}
	return "";
}

std::string hex(unsigned value, int digits)
{
	char text[16];
	snprintf(text, sizeof text, "%0*X", digits, value);
	return text;
}

// "0x" and exactly digits hex digits, as mutter and wlroots write codes.
bool hex_code(const std::string &text, size_t digits, unsigned &value)
{
	if (text.size() != digits + 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
		return false;
	value = 0;
	for (size_t i = 2; i < text.size(); i++) {
		if (!isxdigit(static_cast<unsigned char>(text[i])))
			return false;
		value = value * 16 + unsigned(isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
											   : (text[i] | 0x20) - 'a' + 10);
	}
	return true;
}

bool pnp_id(const std::string &text)
{
	return text.size() == 3 && isupper(static_cast<unsigned char>(text[0])) &&
	       isupper(static_cast<unsigned char>(text[1])) && isupper(static_cast<unsigned char>(text[2]));
}

// Read once: a compositor's outputs are asked for again and again.
const std::string &hwdata_table()
{
	static const std::string table = [] {
		std::ifstream in(hwdata_pnp_ids);
		std::ostringstream text;
		text << in.rdbuf();
		return text.str();
	}();
	return table;
}

} // namespace

bool decode_edid(const uint8_t *edid, size_t size, MonitorIdentity &identity)
{
	if (!edid || size < block_size)
		return false;
	for (size_t i = 0; i < sizeof header; i++)
		if (edid[i] != header[i])
			return false;
	uint8_t sum = 0;
	for (size_t i = 0; i < block_size; i++)
		sum = uint8_t(sum + edid[i]);
	if (sum != 0)
		return false;
	// Three letters of five bits each, 1 for 'A', big-endian.
	unsigned id = unsigned(edid[8]) << 8 | edid[9];
	identity = {};
	for (int shift = 10; shift >= 0; shift -= 5) {
		unsigned letter = (id >> shift) & 0x1f;
		if (letter < 1 || letter > 26)
			return false;
		identity.vendor += char('A' + letter - 1);
	}
	identity.product = find_descriptor(edid, name_tag);
	if (identity.product.empty())
		identity.product = hex(unsigned(edid[10]) | unsigned(edid[11]) << 8, 4);
	identity.serial = find_descriptor(edid, serial_tag);
	uint32_t number = uint32_t(edid[12]) | uint32_t(edid[13]) << 8 | uint32_t(edid[14]) << 16 | uint32_t(edid[15]) << 24;
	if (identity.serial.empty() && number != 0)
		identity.serial = hex(number, 8);
	return true;
}

std::string pnp_id_for(const std::string &maker, const std::string &pnp_ids)
{
	std::string found;
	std::istringstream in(pnp_ids);
	for (std::string line; std::getline(in, line);) {
		if (line.size() < 5 || line[3] != '\t' || line.compare(4, std::string::npos, maker) != 0)
			continue;
		if (!found.empty())
			return "";
		found = line.substr(0, 3);
	}
	return found;
}

MonitorIdentity compositor_identity(const std::string &make, const std::string &model, const std::string &serial)
{
	return compositor_identity(make, model, serial, hwdata_table());
}

MonitorIdentity compositor_identity(const std::string &make, const std::string &model, const std::string &serial,
				    const std::string &pnp_ids)
{
	MonitorIdentity identity = {trimmed(make), trimmed(model), trimmed(serial)};
	if (strcasecmp(identity.vendor.c_str(), "headless") == 0)
		return {};
	unsigned code;
	if (hex_code(identity.product, 4, code))
		identity.product = hex(code, 4);
	if (strcasecmp(identity.product.c_str(), "unknown") == 0)
		identity.product.clear();
	if (hex_code(identity.serial, 8, code))
		identity.serial = code ? hex(code, 8) : "";
	if (strcasecmp(identity.serial.c_str(), "unknown") == 0 || identity.serial == "0")
		identity.serial.clear();
	// A maker alone tells no monitor apart.
	if (identity.product.empty() && identity.serial.empty())
		return {};
	std::string id = pnp_id(identity.vendor) ? "" : pnp_id_for(identity.vendor, pnp_ids);
	if (!id.empty())
		identity.vendor = id;
	return identity;
}

std::string identity_words(const MonitorIdentity &identity)
{
	std::string words;
	for (const std::string *part : {&identity.vendor, &identity.product, &identity.serial})
		if (!part->empty())
			words += (words.empty() ? "" : " ") + *part;
	return words;
}
