// ioctrlInit on the emulator's hiddev node and on the real kernel's: the same lines, the values read back.
#include <gtest/gtest.h>

#include <sstream>

#include "pen_on_backend.h"

namespace {

std::vector<std::string> lines_of(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

std::string values(const std::string &first, int zeros)
{
	std::string line = first;
	for (int i = 0; i < zeros; i++)
		line += "  0";
	return line;
}

} // namespace

// Input report 1 has one field of 8 values; output report 1 takes the 8
// values the routine sets, and the kernel's copy of it gives them back.
TEST(PenHiddev, IoctrlInitProgramsOutputReportOne)
{
	auto bed = backend::make_bed();
	std::string node = bed->hiddev_pen();
	int result = -2;
	Captured out = capture_output([&] { result = ioctrlInit(node.data()); });
	ASSERT_EQ(result, 0) << out.out;
	auto lines = lines_of(out.out);
	ASSERT_EQ(lines.size(), 33u) << out.out;
	EXPECT_EQ(lines[0], "open hid success!,fd = " + std::to_string(ioctrl_fd) + ",deviceName = " + node);
	EXPECT_EQ(lines[1], "finfo.maxusage 8");
	EXPECT_EQ(lines[2], "usage.value:0");
	EXPECT_EQ(lines[3], "usage report_type 1 report_id 1 field_index 0 usage_index 0 usage_code -16777215")
		<< "usage 1 of the vendor page 0xFF00";
	EXPECT_EQ(lines[4], "");
	for (int k = 0; k < 21; k++)
		EXPECT_EQ(lines[size_t(5 + k)], "usage report_type:2,report_id:1,field_index:0,usage_index:0,usage_code:" +
							std::to_string(4 * (k + 1)));
	EXPECT_EQ(lines[26], "num_field=1");
	EXPECT_EQ(lines[27], "finfo.report_id:1");
	EXPECT_EQ(lines[28], "finfo.report_id:1");
	EXPECT_EQ(lines[29], values("  2  8 ce", 18));
	EXPECT_EQ(lines[30], "ret = 0");
	EXPECT_EQ(lines[31], values("", 21) + "ret = 0");
	EXPECT_EQ(lines[32], values("  2  8 ce", 18)) << "the read-back on the " << bed->name();
}
