// Fuzz target: pen reports of 0 to 64 bytes through PrintMsg on a virtual digitizer, on fuzzed geometry.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "pendisplay_diag.h"
#include "virtual_digitizer.h"

namespace {

virtual_hid::Hidraw *pen;
tagPEN_POINT last;
int deliveries;

void on_point(tagPEN_POINT *point, const char *)
{
	last = *point;
	deliveries++;
}

tagLISTENER_GROUP listener = {on_point, nullptr, "fuzz"};

// Exact 128-bit arithmetic, then the low 32 bits read as signed: an
// independent statement of the mapping, not a copy of the library's.
int32_t expected_axis(unsigned raw, int32_t extent, int32_t origin, int64_t full_scale)
{
	__int128 exact = __int128(raw) * extent / full_scale + origin;
	uint32_t bits = uint32_t(static_cast<unsigned __int128>(exact) & 0xffffffffu);
	return bits >= 0x80000000u ? -int32_t(~bits) - 1 : int32_t(bits);
}

int32_t take32(const uint8_t *p)
{
	uint32_t v;
	memcpy(&v, p, 4);
	return int32_t(v);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	static virtual_hid::Bed bed;
	static virtual_hid::Hidraw device = bed.hidraw(0, test_pen::vendor, test_pen::product);
	pen = &device;
	fd = open("/dev/hidraw0", O_RDWR | O_NONBLOCK);
	appendListerner(&listener);
	return 0;
}

// Input: 16 bytes of geometry (width, height, x, y), then the report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 16)
		return 0;
	int32_t g[4];
	for (int i = 0; i < 4; i++)
		g[i] = take32(data + 4 * i);
	globel_expand_with = g[0];
	globel_expand_height = g[1];
	globel_primary_x = g[2];
	globel_primary_y = g[3];

	size_t len = size - 16 > 64 ? 64 : size - 16;
	const uint8_t *report = data + 16;
	pen->inject(virtual_hid::Bytes(report, report + len));
	int before = deliveries;
	if (PrintMsg() != 1)
		abort();

	bool whole = len >= 8;
	if (deliveries - before != (whole ? 1 : 0))
		abort();
	if (!whole)
		return 0;
	unsigned rx = report[2] | report[3] << 8, ry = report[4] | report[5] << 8;
	if (last.x != expected_axis(rx, g[0], g[2], 21691) || last.y != expected_axis(ry, g[1], g[3], 13563) ||
	    last.pressure != (report[6] | report[7] << 8))
		abort();
	return 0;
}
