// A text as a JSON string literal, for the tool's hand-written JSON lines.
#ifndef PENDISPLAY_TOOL_CLI_JSON_H
#define PENDISPLAY_TOOL_CLI_JSON_H

#include <cstdio>
#include <string>

#include "utf8.h"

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
