// Fuzz target: ParseScreenParameter on any bytes, NUL-terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pendisplay_diag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// An exact-size copy, so any read past the NUL is a heap overflow.
	std::unique_ptr<char[]> line(new char[size + 1]);
	memcpy(line.get(), data, size);
	line[size] = '\0';

	int result = ParseScreenParameter(line.get());
	if (result != 0 && result != isPrimary)
		abort();
	// Every stored value is a 32-bit value widened with its sign.
	for (long v : {globel_expand_with, globel_expand_height, globel_primary_x, globel_primary_y})
		if (v != long(int32_t(v)))
			abort();
	// The origin test: a 0 result means the origin is not (0, 0).
	if (result == 0 && globel_primary_x == 0 && globel_primary_y == 0)
		abort();
	return 0;
}
