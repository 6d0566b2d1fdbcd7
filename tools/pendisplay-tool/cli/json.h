// A text as a JSON string literal, for the tool's hand-written JSON lines.
#ifndef PENDISPLAY_TOOL_CLI_JSON_H
#define PENDISPLAY_TOOL_CLI_JSON_H

#include <cstdio>
#include <string>

// The length of the well-formed UTF-8 sequence at s[at], or 0 when the bytes
// there are none (a stray continuation, an overlong form, a surrogate, a
// code point past U+10FFFF, a sequence cut short).
inline size_t utf8_sequence(const std::string &s, size_t at)
{
	unsigned char c = s[at];
	if (c < 0x80)
		return 1;
	size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
					     : c >= 0xF0 && c <= 0xF4       ? 4
									    : 0;
	if (length == 0 || at + length > s.size())
		return 0;
	for (size_t i = 1; i < length; i++)
		if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80)
			return 0;
	unsigned char next = s[at + 1];
	if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next > 0x9F) || (c == 0xF0 && next < 0x90) ||
	    (c == 0xF4 && next > 0x8F))
		return 0;
	return length;
}

// Device names come from the device and may hold any byte: a byte that is
// not UTF-8 becomes U+FFFD, so that the line stays valid JSON.
inline std::string json_text(const std::string &s)
{
	std::string out = "\"";
	for (size_t at = 0; at < s.size();) {
		unsigned char c = s[at];
		size_t length = utf8_sequence(s, at);
		if (length == 0) {
			out += "\\ufffd";
			at++;
			continue;
		}
		if (c == '"' || c == '\\') {
			out += '\\';
			out += char(c);
		} else if (c == '\n') {
			out += "\\n";
		} else if (c < 0x20) {
			char esc[8];
			snprintf(esc, sizeof esc, "\\u%04x", c);
			out += esc;
		} else {
			out.append(s, at, length);
		}
		at += length;
	}
	return out + "\"";
}

#endif
