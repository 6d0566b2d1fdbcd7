// Bad input from the outside: xrandr missing or failing, hostile listings; none hangs, crashes or leaks.
#include <gtest/gtest.h>

#include <random>

#include "attached_pen.h"
#include "figures.h"

namespace {

std::string random_bytes(size_t n, unsigned seed)
{
	std::mt19937 gen(seed);
	std::string s(n, '\0');
	for (char &c : s)
		c = char(gen());
	return s;
}

} // namespace

TEST(HostileInput, XrandrListings)
{
	struct Row {
		const char *name;
		std::string listing;
	};
	std::string huge;
	while (huge.size() < 4 << 20)
		huge += test_pen::desktop;
	const Row rows[] = {
		{"random bytes", random_bytes(4096, 1)},
		{"random bytes with connected lines", " connected " + random_bytes(3000, 2) + "\n connected x+" + random_bytes(100, 3)},
		{"no newline", "HDMI-1 connected 1920x1080+1920+0"},
		{"megabytes of output", huge},
	};
	int baseline = open_descriptors();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		AttachedPen device({.node = 0, .xrandr = row.listing});
		const Attach &o = device.first;
		EXPECT_EQ(o.result, 1);
		EXPECT_LT(o.seconds, 10.0);
		size_t dispinfo = o.output.out.find(" read dispInf0 ");
		ASSERT_NE(dispinfo, std::string::npos);
		report_figures("hostile listing", std::string(row.name) + " seconds=" + std::to_string(o.seconds));
	}
	EXPECT_EQ(globel_expand_with, 1920) << "the last row's capture is cut at 2047 bytes and still parses";
	// Only the library's last connection and the emulator's end of it remain.
	EXPECT_LE(open_descriptors(), baseline + 2);
}

TEST(HostileInput, NoDisplayAndNoXrandr)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, test_pen::vendor, test_pen::product);

	unsetenv("DISPLAY"); // the real xrandr: "Can't open display", nothing on stdout
	Attach no_display = attach();
	EXPECT_EQ(no_display.result, 1);
	EXPECT_NE(no_display.output.out.find(" read dispInf0 \n"), std::string::npos);

	std::string path = getenv("PATH");
	setenv("PATH", "/nonexistent", 1);
	Attach no_tools = attach();
	setenv("PATH", path.c_str(), 1);
	EXPECT_EQ(no_tools.result, 1);
	EXPECT_EQ(globel_expand_with, 0);
}
