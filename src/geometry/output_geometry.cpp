// Parses one xrandr output line into the geometry of the monitor under the pen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver_state.h"

namespace {

constexpr size_t field_chars = 19;

struct Field {
	const char *begin;
	const char *end;
};

// The delimiter that closes a field, or the end of the line when it is
// missing; every field after a missing delimiter is empty.
const char *find_or_end(const char *from, const char *end, char c)
{
	const char *hit = static_cast<const char *>(memchr(from, c, size_t(end - from)));
	return hit ? hit : end;
}

int32_t field_value(Field f)
{
	char scratch[field_chars + 1] = {};
	size_t len = f.end > f.begin ? size_t(f.end - f.begin) : 0;
	memcpy(scratch, f.begin, len < field_chars ? len : field_chars);
	return int32_t(strtol(scratch, nullptr, 10));
}

} // namespace

int ParseScreenParameter(char *line)
{
	const char *end = line + strlen(line);
	const char *x_mark = find_or_end(line, end, 'x');

	// The nearest blank before the x at position 1 or later; without one,
	// the first character stands in for it.
	const char *blank = line;
	for (ptrdiff_t p = x_mark - line - 1; p >= 1; p--) {
		if (line[p] == ' ') {
			blank = line + p;
			break;
		}
	}
	// "primary" ends in y: that line is the primary output's.
	if (blank > line && blank[-1] == 'y')
		return isPrimary;

	// Each field starts after its opening mark; a missing mark is the end.
	Field width = {blank + 1, x_mark};
	Field height = {x_mark == end ? end : x_mark + 1, end};
	height.end = find_or_end(height.begin, end, '+');
	Field x = {height.end == end ? end : height.end + 1, end};
	x.end = find_or_end(x.begin, end, '+');
	Field y = {x.end == end ? end : x.end + 1, end};
	y.end = find_or_end(y.begin, end, ' ');

	store_geometry(globel_expand_with, field_value(width));
	store_geometry(globel_expand_height, field_value(height));
	int32_t origin_x = field_value(x);
	store_geometry(globel_primary_x, origin_x);
	int32_t origin_y = field_value(y);
	store_geometry(globel_primary_y, origin_y);

	return origin_x == 0 && origin_y == 0 ? isPrimary : 0;
}
