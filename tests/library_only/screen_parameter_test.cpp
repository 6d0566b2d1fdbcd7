// ParseScreenParameter on xrandr lines: the stored geometry and the primary/origin answer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "geometry_state.h"
#include "test_pen.h"

namespace {

int parse(std::string line)
{
	return ParseScreenParameter(line.data());
}

struct Row {
	const char *line;
	Geometry expected;
	int result;
};

const Geometry marker = {-7, -7, -7, -7};

const Row rows[] = {
	{test_pen::desktop,
	 {1920, 1080, 1920, 0},
	 0},
	{"HDMI-1 connected 1080x1920+0+1080 left (normal left inverted right x axis y axis) 527mm x 296mm\n",
	 {1080, 1920, 0, 1080},
	 0},
	{"HDMI-1 connected 1280x1024+0+0 (normal left inverted right x axis y axis) 338mm x 270mm\n",
	 {1280, 1024, 0, 0},
	 -2},
	{"eDP-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 344mm x 194mm\n",
	 marker, -2},
	{"DP-1 connected (normal left inverted right x axis y axis)\n", {0, 0, 0, 0}, -2},
	{"VGA-1 connected 1024x768+100\n", {1024, 768, 100, 0}, 0},
	{"", {0, 0, 0, 0}, -2},
	// The first x inside an output's name separates width from height.
	{"box-1 connected 1920x1080+5+6\n", {0, -1, 5, 6}, 0},
	// No blank before the x: the first character is passed over.
	{"21920x1080+10+20 rest\n", {1920, 1080, 10, 20}, 0},
	{"y1920x1080+10+20\n", {1920, 1080, 10, 20}, 0},
	// The first character is the x.
	{"x1080+10+20 rest\n", {0, 1080, 10, 20}, 0},
	// Only the first 19 characters of a field count.
	{"A 12345678901234567890x5+1+2\n", {int32_t(1234567890123456789L), 5, 1, 2}, 0},
	// Beyond 32 bits only the low 32 bits remain.
	{"A 4294967297x-1+-5+2147483648\n", {1, -1, -5, -2147483648L}, 0},
	{"A 1x1+00+0\n", {1, 1, 0, 0}, -2},
	// Compared byte by byte: an upper-case X is not the mark.
	{"A 1920X1080+1+1\n", {1920, 0, 0, 0}, -2},
};

} // namespace

TEST(ParseScreenParameter, WorkedLines)
{
	for (const Row &row : rows) {
		preset_geometry(marker);
		EXPECT_EQ(parse(row.line), row.result) << row.line;
		EXPECT_EQ(stored_geometry(), row.expected) << row.line;
	}
}

TEST(ParseScreenParameter, PrimaryLineKeepsEarlierGeometry)
{
	parse("HDMI-1 connected 1920x1080+1920+0 (normal) 527mm x 296mm\n");
	EXPECT_EQ(parse("eDP-1 connected primary 1280x1024+0+0 (normal) 344mm x 194mm\n"), -2);
	EXPECT_EQ(stored_geometry(), (Geometry{1920, 1080, 1920, 0}));
}

TEST(ParseScreenParameter, AnswersTheCurrentIsPrimary)
{
	isPrimary = 7;
	EXPECT_EQ(parse("eDP-1 connected primary 1920x1080+0+0\n"), 7);
	EXPECT_EQ(parse("HDMI-1 connected 1280x1024+0+0\n"), 7);
	isPrimary = -2;
}

TEST(ParseScreenParameter, ReadsNothingBeyondTheLine)
{
	// Lines that end right after a mark; ASan catches any read past the NUL.
	for (const char *line : {"x", " x", "a x", "1x", "1x2+", "1x2+3+", "1x2+3+4", "y x", " ", "+"}) {
		size_t len = strlen(line);
		std::unique_ptr<char[]> exact(new char[len + 1]);
		memcpy(exact.get(), line, len + 1);
		preset_geometry(marker);
		ParseScreenParameter(exact.get());
	}
	SUCCEED();
}
