// The four geometry values of the driver state, as one comparable record for tests.
#ifndef PENDISPLAY_TEST_GEOMETRY_STATE_H
#define PENDISPLAY_TEST_GEOMETRY_STATE_H

#include <ostream>

#include "pendisplay_diag.h"

struct Geometry {
	long width, height, x, y;
	bool operator==(const Geometry &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Geometry &g)
{
	return os << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

inline Geometry stored_geometry()
{
	return {globel_expand_with, globel_expand_height, globel_primary_x, globel_primary_y};
}

inline void preset_geometry(Geometry g)
{
	globel_expand_with = g.width;
	globel_expand_height = g.height;
	globel_primary_x = g.x;
	globel_primary_y = g.y;
}

#endif
