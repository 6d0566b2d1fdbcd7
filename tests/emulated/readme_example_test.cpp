// The host of README.md's C example, built from the README itself, run against the preloaded virtual digitizer.
#include <gtest/gtest.h>

#include <sstream>

#include "attached_pen.h"
#include "process_run.h"

namespace {

size_t point_lines(const std::string &out)
{
	size_t n = 0;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);)
		n += line.rfind("my host: ", 0) == 0;
	return n;
}

ProcessRun run_example(const std::map<std::string, std::string> &settings, int interrupt_after_ms = 0)
{
	return run_process(PENDISPLAY_README_EXAMPLE, {}, settings, PENDISPLAY_VIRTUAL_LIBRARY, interrupt_after_ms);
}

} // namespace

TEST(ReadmeExample, WaitsForItsPointsThenReturns)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun r = run_example({{"PENDISPLAY_VIRTUAL_REPLAY", PENDISPLAY_DATA "/handwriting.rec"},
				    {"PENDISPLAY_VIRTUAL_DELAY_MS", "50"}});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_GE(point_lines(r.out), 100u) << r.out;
	EXPECT_NE(r.out.find("my host: "), std::string::npos);
}

TEST(ReadmeExample, ReturnsOnCtrlCWhileNoPointComes)
{
	StubXrandr xrandr(test_pen::desktop);
	// Attached, but the replay would start only a minute after the open.
	ProcessRun r = run_example({{"PENDISPLAY_VIRTUAL_REPLAY", PENDISPLAY_DATA "/handwriting.rec"},
				    {"PENDISPLAY_VIRTUAL_DELAY_MS", "60000"}},
				   300);
	EXPECT_EQ(r.status, 0) << "the handler ran and main returned; " << r.err;
	EXPECT_EQ(point_lines(r.out), 0u);
}

TEST(ReadmeExample, WithoutADeviceReturnsOne)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun r = run_example({});
	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_EQ(point_lines(r.out), 0u);
}
