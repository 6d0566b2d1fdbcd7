// EDID base blocks made for tests: a monitor's vendor, codes and descriptors, the checksum right.
#ifndef PENDISPLAY_TESTS_SUPPORT_EDID_BLOCK_H
#define PENDISPLAY_TESTS_SUPPORT_EDID_BLOCK_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct EdidMonitor {
	const char *vendor = "GSM"; // three letters A to Z
	uint16_t product_code = 0;
	uint32_t serial_number = 0;
	const char *name = nullptr;   // the name descriptor, when there is one
	const char *serial = nullptr; // the serial string descriptor, when there is one
};

// One 128-byte block of EDID 1.4: the header, the ids, a detailed timing
// (1024x768) in the first descriptor and the texts in the next ones.
inline std::vector<uint8_t> edid_block(const EdidMonitor &m)
{
	std::vector<uint8_t> b(128, 0);
	const uint8_t header[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
	memcpy(b.data(), header, sizeof header);
	unsigned id = unsigned(m.vendor[0] - 'A' + 1) << 10 | unsigned(m.vendor[1] - 'A' + 1) << 5 |
		      unsigned(m.vendor[2] - 'A' + 1);
	b[8] = uint8_t(id >> 8);
	b[9] = uint8_t(id);
	b[10] = uint8_t(m.product_code);
	b[11] = uint8_t(m.product_code >> 8);
	for (int i = 0; i < 4; i++)
		b[12 + i] = uint8_t(m.serial_number >> (8 * i));
	b[16] = 1;  // week
	b[17] = 30; // 2020
	b[18] = 1;  // version 1.4
	b[19] = 4;
	b[20] = 0x80; // digital input
	// 1024x768 at 60 Hz: 65 MHz, blanking 320 by 38.
	const uint8_t timing[18] = {0x64, 0x19, 0x00, 0x40, 0x41, 0x00, 0x26, 0x30, 0x18,
				    0x88, 0x36, 0x00, 0x30, 0xe4, 0x10, 0x00, 0x00, 0x18};
	memcpy(&b[54], timing, sizeof timing);
	size_t at = 72;
	auto text = [&](uint8_t tag, const char *s) {
		b[at + 3] = tag;
		size_t n = strlen(s);
		for (size_t i = 0; i < 13; i++)
			b[at + 5 + i] = i < n ? uint8_t(s[i]) : i == n ? 0x0a
								       : 0x20;
		at += 18;
	};
	if (m.name)
		text(0xfc, m.name);
	if (m.serial)
		text(0xff, m.serial);
	while (at < 126) {
		b[at + 3] = 0x10; // a dummy descriptor
		at += 18;
	}
	uint8_t sum = 0;
	for (size_t i = 0; i < 127; i++)
		sum = uint8_t(sum + b[i]);
	b[127] = uint8_t(-sum);
	return b;
}

#endif
