// Where UTF-8 is well formed in a text that may hold any byte: for JSON and for a terminal.
#ifndef PENDISPLAY_COMMON_UTF8_H
#define PENDISPLAY_COMMON_UTF8_H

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

#endif
