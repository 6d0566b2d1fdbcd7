// A text as a JSON string literal, for the tool's hand-written JSON lines.
#ifndef PENDISPLAY_TOOL_JSON_TEXT_H
#define PENDISPLAY_TOOL_JSON_TEXT_H

#include <cstdio>
#include <string>

inline std::string json_text(const std::string &s)
{
	std::string out = "\"";
	for (unsigned char c : s) {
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
			out += char(c);
		}
	}
	return out + "\"";
}

#endif
