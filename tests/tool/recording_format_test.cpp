// Recordings that travel: the device in the header, hid-recorder's format written and replayed.
#include <gtest/gtest.h>

#include "attached_pen.h"
#include "recording.h"
#include "tool_run.h"

namespace {

std::vector<recording::RecordedReport> handwriting()
{
	std::vector<recording::RecordedReport> reports;
	std::string error;
	EXPECT_TRUE(recording::parse_recording(read_file(PENDISPLAY_DATA "/handwriting.rec"), reports, error)) << error;
	return reports;
}

} // namespace

TEST(ToolRecording, HeaderNamesTheDevice)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	for (const char *format : {"pendisplay", "hid-recorder"}) {
		std::string rec = dir.path() + "/pen." + format;
		ProcessRun r = tool({"watch", "--count", "20", "--record", rec, "--format", format},
				    with(replaying, {{"PENDISPLAY_VIRTUAL_NODE", "6"}, {"PENDISPLAY_VIRTUAL_ID", "05af:0061"}}));
		ASSERT_EQ(r.status, 0) << r.err;
		std::vector<recording::RecordedReport> reports;
		recording::RecordedDevice device;
		std::string error;
		ASSERT_TRUE(recording::parse_recording(read_file(rec), reports, error, &device)) << format << ": " << error;
		EXPECT_EQ(device.vendor, 0x05AFu) << format;
		EXPECT_EQ(device.product, 0x0061u) << format;
		EXPECT_EQ(device.bus, 3u) << format;
		EXPECT_GE(reports.size(), 20u) << format;
		if (std::string(format) == "pendisplay") {
			EXPECT_EQ(device.node, "/dev/hidraw6");
		}
	}
}

TEST(ToolRecording, HidRecorderLinesAreTheLinuxToolsOwn)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string rec = dir.path() + "/pen.hid";
	ProcessRun r = tool({"watch", "--count", "5", "--record", rec, "--format=hid-recorder"}, replaying);
	ASSERT_EQ(r.status, 0) << r.err;
	std::string text = read_file(rec);
	EXPECT_EQ(lines_of(text, "R: "), 1u) << text;
	EXPECT_EQ(lines_of(text, "N: "), 1u) << text;
	EXPECT_EQ(lines_of(text, "I: 3 2f52 6621"), 1u) << text;
	std::vector<recording::RecordedReport> reports;
	recording::RecordedDevice device;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(text, reports, error, &device)) << error;
	EXPECT_EQ(device.descriptor, test_pen::descriptor()) << "the descriptor the guest's pen declares";
	EXPECT_EQ(device.name, test_pen::name());
	// "E: seconds.micros length bytes", the seconds six digits wide.
	std::istringstream lines(text);
	int events = 0;
	for (std::string line; std::getline(lines, line);) {
		if (line.rfind("E: ", 0) != 0)
			continue;
		unsigned seconds, micros, length;
		int used = 0;
		ASSERT_EQ(sscanf(line.c_str(), "E: %6u.%6u %u%n", &seconds, &micros, &length, &used), 3) << line;
		EXPECT_EQ(line[9], '.') << line;
		EXPECT_EQ(length, 8u) << line;
		EXPECT_EQ(line.size() - size_t(used), 3 * length) << line;
		events++;
	}
	EXPECT_GE(events, 5);
}

TEST(ToolRecording, HidRecorderFileReplaysLikeOurs)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string rec = dir.path() + "/pen.hid";
	ProcessRun recorded = tool({"watch", "--count", "610", "--seconds", "20", "--record", rec, "--format", "hid-recorder"},
				   replaying);
	ASSERT_EQ(recorded.status, 0) << recorded.err;

	std::vector<recording::RecordedReport> original = handwriting(), again;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(read_file(rec), again, error)) << error;
	ASSERT_EQ(again.size(), original.size());
	for (size_t i = 0; i < original.size(); i++)
		ASSERT_EQ(again[i].report, original[i].report) << "report " << i;

	// The virtual digitizer plays the hid-recorder file itself, with the
	// ids its I: line names.
	ProcessRun replayed = tool({"watch", "--count", "610", "--seconds", "20"},
				   {{"PENDISPLAY_VIRTUAL_REPLAY", rec}, {"PENDISPLAY_VIRTUAL_DELAY_MS", "100"}});
	ASSERT_EQ(replayed.status, 0) << replayed.err;
	ProcessRun first = tool({"watch", "--count", "610", "--seconds", "20"}, replaying);
	std::vector<PointLine> a = point_lines(first.out), b = point_lines(replayed.out);
	ASSERT_EQ(a.size(), 610u);
	ASSERT_EQ(b.size(), 610u);
	for (size_t i = 0; i < a.size(); i++)
		ASSERT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].pressure == b[i].pressure) << "point " << i;
}

TEST(ToolRecording, ParsesHidRecorderText)
{
	const std::string text = "# a capture\n"
				 "D: 0\n"
				 "R: 4 05 0d 09 02\n"
				 "N: Some Pen Display\n"
				 "P: usb-0000:00:14.0-1/input0\n"
				 "I: 3 5af 0061\n"
				 "E: 000000.000000 8 02 00 10 00 20 00 30 00\n"
				 "E: 000001.250500 8 02 01 10 00 20 00 30 00\n";
	std::vector<recording::RecordedReport> reports;
	recording::RecordedDevice device;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(text, reports, error, &device)) << error;
	ASSERT_EQ(reports.size(), 2u);
	EXPECT_DOUBLE_EQ(reports[1].offset_ms, 1250.5);
	EXPECT_EQ(reports[1].report, (recording::Bytes{2, 1, 0x10, 0, 0x20, 0, 0x30, 0}));
	EXPECT_EQ(device.descriptor, (recording::Bytes{0x05, 0x0d, 0x09, 0x02}));
	EXPECT_EQ(device.name, "Some Pen Display");
	EXPECT_EQ(device.vendor, 0x5AFu);
	EXPECT_EQ(device.product, 0x61u);

	const struct {
		const char *line;
		const char *error;
	} bad[] = {
		{"E: 000000.000000 3 02 00\n", "line 1: E: wants the report's length and then its bytes"},
		{"E: 12 8 02 00 10 00 20 00 30 00\n", "line 1: E: wants seconds.microseconds first"},
		{"R: 3 05 0d\n", "line 1: R: wants the descriptor's length"},
		{"I: 3 zz\n", "line 1: I: wants bus, vendor and product"},
		{"E: 000002.000000 1 02\nE: 000001.000000 1 02\n", "line 2: decreasing time"},
	};
	for (auto &b : bad) {
		std::vector<recording::RecordedReport> out;
		EXPECT_FALSE(recording::parse_recording(b.line, out, error)) << b.line;
		EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.line << error;
	}
}
