// A pixel of the tests of the maps onto outputs, and the walk over a row and a column of them.
#ifndef PENDISPLAY_TEST_DESKTOP_OUTPUTS_PIXELS_H
#define PENDISPLAY_TEST_DESKTOP_OUTPUTS_PIXELS_H

#include <ostream>
#include <string>
#include <vector>

#include "outputs/rect.h"

namespace pixels {

struct Pixel {
	int x, y;
	bool operator==(const Pixel &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const Pixel &p) { return os << p.x << "," << p.y; }

// Every pixel of a rectangle's row and column through its middle, as
// offsets within it.
inline std::vector<Pixel> row_and_column(const Rect &from)
{
	std::vector<Pixel> out;
	for (int u = 0; u < from.width; u++)
		out.push_back({u, from.height / 2});
	for (int v = 0; v < from.height; v++)
		out.push_back({from.width / 2, v});
	return out;
}

// The pixels that land elsewhere than want says: how many, the first few in words.
struct Misses {
	int count = 0;
	std::string first;
	void check(Pixel in, Pixel got, Pixel want)
	{
		if (got == want)
			return;
		if (count++ < 4)
			first += " " + std::to_string(in.x) + "," + std::to_string(in.y) + " landed on " +
				 std::to_string(got.x) + "," + std::to_string(got.y) + " not " + std::to_string(want.x) +
				 "," + std::to_string(want.y) + ";";
	}
};

} // namespace pixels

#endif
