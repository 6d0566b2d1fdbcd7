// Recordings that travel: the device in the header, hid-recorder's format written and replayed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_pen.h"
#include "attached_pen.h"
#include "hid_recorder_check.h"
#include "recording.h"
#include "tool_run.h"

namespace {

// These tests check recordings from both ends: the files that watch --record writes in the
// project's format and in hid-recorder's, and what parse_recording and RecordingWriter make of
// text and reports given directly. parse_recording reads both formats and returns the reports, the
// device and an error that names the line. hid_recorder_problem is the stricter judge of the
// second format, and an empty answer from it means the text passes. The handwriting recording
// loaded here is what the virtual pen replays, so recorded files can be compared with it report by
// report. If it cannot be read, the test is marked failed but goes on.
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
		// Node 6 and the id 05af:0061 differ from the pen of the other tests, so a header with
		// fixed values would fail. The zeros at the front of both ids must survive as well.
		ProcessRun r = tool({"watch", "--count", "20", "--record", rec, "--format", format},
				    with(replaying, {{"PENDISPLAY_VIRTUAL_NODE", "6"}, {"PENDISPLAY_VIRTUAL_ID", "05af:0061"}}));
		ASSERT_EQ(r.status, 0) << r.err;
		std::vector<recording::RecordedReport> reports;
		recording::RecordedDevice device;
		std::string error;
		ASSERT_TRUE(recording::parse_recording(read_file(rec), reports, error, &device)) << format << ": " << error;
		EXPECT_EQ(device.vendor, 0x05AFu) << format;
		EXPECT_EQ(device.product, 0x0061u) << format;
		// Bus 3 is USB in the kernel's input headers.
		EXPECT_EQ(device.bus, 3u) << format;
		// At least, not exactly, 20: the recording may take in reports beyond the points counted.
		EXPECT_GE(reports.size(), 20u) << format;
		// The node is checked for the project's format alone, since the header lines of
		// hid-recorder's have no place for it.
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
	// The option is joined with an equals sign here and given as two words elsewhere, which covers
	// both spellings.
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
		// %n stores how many characters were read and is not counted in the result, so a full
		// match gives 3.
		ASSERT_EQ(sscanf(line.c_str(), "E: %6u.%6u %u%n", &seconds, &micros, &length, &used), 3) << line;
		// sscanf accepts fewer than six digits, so the width is checked by position: "E: " takes 3
		// characters and the seconds 6, which puts the point at index 9.
		EXPECT_EQ(line[9], '.') << line;
		EXPECT_EQ(length, 8u) << line;
		// What is left of the line must be a space and two digits for each byte: 24 characters for
		// 8 bytes.
		EXPECT_EQ(line.size() - size_t(used), 3 * length) << line;
		events++;
	}
	EXPECT_GE(events, 5);

	// The whole file as hid-replay reads it.
	EXPECT_EQ(hid_recorder_problem(text), "") << text;
}

// A recording goes into a pipe nobody reads until the pen is unplugged: the
// reports that waited on the recorder's node then, and all later, are kept.
TEST(ToolRecording, AcrossAnUnplugEveryReportDeliveredIsKept)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string rec = dir.path() + "/pen.fifo";
	ASSERT_EQ(mkfifo(rec.c_str(), 0600), 0);
	// The reading end is opened first and without blocking. It then opens at once though nobody
	// writes yet, and the tool's own opening for writing finds a reader.
	int pipe_end = open(rec.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	ASSERT_GE(pipe_end, 0);
	// About a hundred lines fill the pipe; the rest of the first pen's
	// reports wait on the node when it goes.
	ASSERT_GE(fcntl(pipe_end, F_SETPIPE_SZ, 4096), 0);
	Settings settings = with(replaying, {{"PENDISPLAY_VIRTUAL_UNPLUG_MS", "1500"}, {"PENDISPLAY_VIRTUAL_REPLUG_MS", "300"}});
	ToolProcess watch({"watch", "--count", "700", "--seconds", "20", "--record", rec}, settings);
	// Nothing is read before this message, which keeps the pipe full while the first pen goes.
	EXPECT_TRUE(watch.wait_for_err("is gone; waiting for it to return", 10000)) << watch.err();
	std::string text;
	char chunk[4096];
	// Back to blocking reads. Otherwise the loop below would take a pipe that is empty for a
	// moment for the end; now it ends when the tool closes its side.
	fcntl(pipe_end, F_SETFL, 0);
	for (ssize_t n; (n = read(pipe_end, chunk, sizeof chunk)) > 0;)
		text.append(chunk, size_t(n));
	close(pipe_end);
	// Only after the pipe is drained, since the tool could not end while it still had to write
	// into a full one.
	ProcessRun r = watch.finish();
	ASSERT_EQ(r.status, 0) << r.err;

	// The first pen's reports are the recording's first run of the
	// handwriting; the points the library delivered from it are as many.
	std::vector<recording::RecordedReport> original = handwriting(), recorded;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(text, recorded, error)) << error;
	size_t first = 0;
	// Counts the reports from the start that equal the original. The second pen begins again at
	// report 0, so if the first gave 200, recorded[200] is original[0] again and the count stops
	// at 200.
	while (first < recorded.size() && first < original.size() && recorded[first].report == original[first].report)
		first++;
	// A run without an unplug gives the points to compare with; the same count of equal points
	// then tells how many the first pen delivered.
	ProcessRun plain = tool({"watch", "--count", "610", "--seconds", "20"}, replaying);
	std::vector<PointLine> all = point_lines(plain.out), seen = point_lines(r.out);
	size_t delivered = 0;
	while (delivered < seen.size() && delivered < all.size() && seen[delivered].x == all[delivered].x &&
	       seen[delivered].y == all[delivered].y && seen[delivered].pressure == all[delivered].pressure)
		delivered++;
	// Makes sure the first pen delivered a fair number before it went; with hardly any points the
	// next check would prove little.
	EXPECT_GT(delivered, 150u) << "the first pen's points";
	EXPECT_GE(first, delivered) << "reports of the first pen lost from the recording";
	EXPECT_GE(recorded.size(), seen.size()) << "reports of both pens";
}

// An old, longer file at the path leaves nothing of itself behind.
TEST(ToolRecording, ReplacesALongerFileWhole)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	for (const char *format : {"pendisplay", "hid-recorder"}) {
		std::string rec = dir.path() + "/pen." + format;
		// The old file is the full handwriting and the new one holds about 5 reports. The added
		// tail is a comment, which the parser would pass over, so the text is searched for it as
		// well.
		write_file(rec, read_file(PENDISPLAY_DATA "/handwriting.rec") + "# the old tail\n");
		ProcessRun r = tool({"watch", "--count", "5", "--record", rec, "--format", format}, replaying);
		ASSERT_EQ(r.status, 0) << r.err;
		std::string text = read_file(rec);
		EXPECT_EQ(text.find("the old tail"), std::string::npos) << format;
		std::vector<recording::RecordedReport> reports;
		std::string error;
		EXPECT_TRUE(recording::parse_recording(text, reports, error)) << format << ": " << error;
		EXPECT_LT(reports.size(), 100u) << format;
	}
}

// Past the file size limit (as on a full disk) the watch fails, says why,
// and the recording ends in its last whole report.
TEST(ToolRecording, AFullFileEndsInAWholeLine)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	const struct {
		// Limits a byte or a few apart make the cut fall at different places within a line, not
		// just by luck between two.
		const char *format;
		rlim_t limit;
	} cases[] = {{"pendisplay", 2000}, {"pendisplay", 2001}, {"hid-recorder", 2000}, {"hid-recorder", 2003}};
	for (auto &c : cases) {
		std::string rec = dir.path() + "/pen." + c.format;
		rlimit saved;
		ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
		rlimit small = saved;
		// Only the soft limit is lowered, because a process may raise that again up to the hard
		// one without privilege.
		small.rlim_cur = c.limit;
		ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
		// Standard output, a device, is not held to the limit.
		ToolProcess watch({"watch", "--count", "600", "--seconds", "20", "--record", rec, "--format", c.format},
				  replaying, "/dev/null");
		// The child took the limit over when it was started. It is lifted here at once so that
		// this process can write its own files freely.
		ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
		ProcessRun r = watch.finish();
		// The kernel also sends SIGXFSZ at the limit, which by default kills. Status 1 and the
		// message show that the tool got the write error and ended by itself.
		EXPECT_EQ(r.status, 1) << c.format << r.err;
		EXPECT_NE(r.err.find("cannot write the recording " + rec + ": File too large"), std::string::npos)
			<< r.err;
		std::string text = read_file(rec);
		EXPECT_LE(text.size(), c.limit);
		// A report line of hid-recorder's format is 43 characters long with its newline, and one
		// of the project's is shorter, so a gap of 60 or more would mean that a whole line was
		// left out.
		EXPECT_GT(text.size(), c.limit - 60) << "all the whole lines that fit";
		std::vector<recording::RecordedReport> reports;
		std::string error;
		EXPECT_TRUE(recording::parse_recording(text, reports, error)) << c.format << ": " << error;
		ASSERT_FALSE(text.empty());
		EXPECT_EQ(text.back(), '\n') << c.format;
		if (std::string(c.format) == "hid-recorder") {
			// The R: and N: lines are replaced by short ones, and the file's own text is checked
			// from its P: line on.
			EXPECT_EQ(hid_recorder_problem("R: 1 05\nN: Pen\n" + text.substr(text.find("\nP: ") + 1)), "");
		}
	}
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
	// Equal sizes are required before the loop, which uses one index for both.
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
	// Both counts are asserted first, as the loop below reads b by a's length.
	ASSERT_EQ(a.size(), 610u);
	ASSERT_EQ(b.size(), 610u);
	for (size_t i = 0; i < a.size(); i++)
		ASSERT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].pressure == b[i].pressure) << "point " << i;
}

TEST(ToolRecording, ParsesHidRecorderText)
{
	// The parser is more lenient than hid_recorder_problem: it takes the D: line and a vendor of
	// three digits, both of which the checker refuses.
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
	// 1 second and 250500 microseconds are 1000 + 250.5 ms.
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
		// rfind at position 0 tests for a beginning, so a message may go on after the part given
		// here.
		EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.line << error;
	}
}

// A capture as hid-recorder writes one of a single device.
constexpr char hid_recorder_capture[] = "# a capture\n"
					"R: 4 05 0d 09 02\n"
					"N: Some Pen Display\n"
					"P: usb-0000:00:14.0-1/input0\n"
					"I: 3 05af 0061\n"
					"E: 000000.000000 8 02 00 10 00 20 00 30 00\n"
					"E: 000001.250500 8 02 01 10 00 20 00 30 00\n";

TEST(HidRecorderCheck, RefusesWhatHidReplayRefuses)
{
	// The good capture has to pass first; otherwise the refusals below could have some other cause
	// than the fault in each text.
	EXPECT_EQ(hid_recorder_problem(hid_recorder_capture), "");
	const std::string header = "R: 4 05 0d 09 02\nN: Pen\nP: \nI: 3 2f52 6621\n";
	const std::string event = "E: 000000.000000 2 02 00\n";
	const struct {
		std::string text;
		const char *problem;
	} bad[] = {
		{"D: 0\n" + header + event, "line 1: D: in a one-device file"},
		{"R: 0\nN: Pen\nP: \nI: 3 2f52 6621\n" + event, "line 1: R: is empty"},
		{"R: 3 05 0d\nN: Pen\nP: \nI: 3 2f52 6621\n" + event, "line 1: R: says 3 bytes but holds 2"},
		{"R: 4 05 0d 09 02\nN: \nP: \nI: 3 2f52 6621\n" + event, "line 2: N: is empty"},
		{"R: 4 05 0d 09 02\nN: Pen\nI: 3 2f52 6621\n" + event, "line 4: E: before the header"},
		{"R: 4 05 0d 09 02\nN: Pen\nP: \nI: 3 2f52 661\n" + event, "line 4: I: wants a bus"},
		{header, "no E: line"},
		{header + "E: 000000.005000 2 02 00\n", "line 5: E: the first report's time is 000000.005000"},
		{header + "E: 00000.000000 2 02 00\n", "line 5: E: time '00000.000000' is not"},
		{header + "E: 000000.00000 2 02 00\n", "line 5: E: time '000000.00000' is not"},
		{header + "E: 000000.000000 3 02 00\n", "line 5: E: says 3 bytes but holds 2"},
		{header + "E: 000000.000000 2 02 0\n", "line 5: E: has '0' where a byte"},
		{header + "E: 000000.000000 2 02 0A\n", "line 5: E: has '0A' where a byte"},
		{header + event + "E: 000000.000000 0\n", "line 6: E: is empty"},
		{header + "E: 000001.000000 2 02 00\n", "line 5: E: the first report's time"},
		{header + event + "E: 000002.000000 2 02 00\nE: 000001.000000 2 02 00\n", "line 7: E: the time goes back"},
		{header + event + "E: 000000.005000 2 02", "line 6: no newline at the end"},
		{header + event + "R: 4 05 0d 09 02\n", "line 6: R: after the first E: line"},
		{header + event + "D: 1\n", "line 6: D: in a one-device file"},
		{header + event + "0.000 02 00\n", "line 6: not a comment"},
	};
	for (auto &b : bad)
		EXPECT_EQ(hid_recorder_problem(b.text).rfind(b.problem, 0), 0u)
			<< b.text << "gave: " << hid_recorder_problem(b.text);
}

TEST(ToolRecording, WriterWritesWhatHidRecorderWrites)
{
	recording::RecordedDevice device;
	device.bus = 3, device.vendor = 0x2F52, device.product = 0x6621;
	device.name = "Pen Display";
	device.phys = "usb-0000:00:14.0-1/input0";
	device.node = "/dev/hidraw3";
	device.descriptor = {0x05, 0x0d, 0x09, 0x02};
	// Offsets from a clock that started well before the first report.
	const std::vector<recording::RecordedReport> reports = {
		{1234.5, {2, 0, 0x10, 0, 0x20, 0, 0x30, 0}},
		{1239.5, {2, 0, 0x11, 0, 0x20, 0, 0x30, 0}},
		{3234.5, {2, 0, 0x12, 0, 0x20, 0, 0x30, 0}},
	};
	// true selects hid-recorder's format and false the project's own. The times count from the
	// first report given to line(), so the reports must go through one writer in their order:
	// 1239.5 - 1234.5 is 5 ms, written 000000.005000.
	recording::RecordingWriter writer(true);
	std::string text = writer.header(device);
	for (const recording::RecordedReport &r : reports)
		text += writer.line(r);
	EXPECT_EQ(hid_recorder_problem(text), "") << text;
	EXPECT_NE(text.find("\nE: 000000.000000 8 02 00 10 00 20 00 30 00\n"
			    "E: 000000.005000 8 02 00 11 00 20 00 30 00\n"
			    "E: 000002.000000 8 02 00 12 00 20 00 30 00\n"),
		  std::string::npos)
		<< text;

	// Read back, it names the device as written.
	std::vector<recording::RecordedReport> again;
	recording::RecordedDevice read;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(text, again, error, &read)) << error;
	// The node is not compared, as this format does not carry it.
	EXPECT_EQ(read.name, device.name);
	EXPECT_EQ(read.phys, device.phys);
	EXPECT_EQ(read.descriptor, device.descriptor);
	EXPECT_EQ(again.size(), reports.size());

	// The project's format keeps the offsets as given.
	recording::RecordingWriter ours(false);
	// The time stays 1234.5 ms, written with three decimals, and no length stands before the
	// bytes.
	EXPECT_EQ(ours.line(reports[0]), "1234.500 02 00 10 00 20 00 30 00\n");
}

TEST(ToolRecording, TornLastLineIsSkippedOnlyWhenAsked)
{
	const std::string whole = "0.000 02 00 10 00 20 00 30 00\n5.000 02 00 11 00 20 00 30 00\n";
	const std::string hid = std::string(hid_recorder_capture);
	const struct {
		std::string text;
		size_t reports; // kept when the torn line is skipped
		int torn;       // its number, 0 when the text is whole
	} cases[] = {
		{whole + "10.000 02 00 12 00 20 00 30 00\n", 3, 0},
		{whole + "10.000 02 00 12 00 20 00 30 00", 3, 0}, // whole but for the newline
		{whole + "2165.7", 2, 3},
		{whole + "10.000 02 00 12 00 2", 2, 3},
		{whole + "10.000 02 00 12 00 20 00 30 0", 3, 0}, // every byte there: not torn
		{hid + "E: 000001.500000 8 02 01 1", 2, 8},
		{hid + "E: 0000", 2, 8},
	};
	for (auto &c : cases) {
		std::vector<recording::RecordedReport> out;
		std::string error;
		// Starts at -1 so that a 0 afterwards shows the parser set it and did not just leave it
		// alone.
		int torn = -1;
		EXPECT_TRUE(recording::parse_recording(c.text, out, error, nullptr, &torn)) << c.text << error;
		EXPECT_EQ(torn, c.torn) << c.text;
		EXPECT_EQ(out.size(), c.reports) << c.text;

		// A caller that does not ask for it has a torn line refused.
		out.clear();
		bool strict = recording::parse_recording(c.text, out, error);
		// Without the last argument the parser accepts exactly the texts in which nothing is torn.
		EXPECT_EQ(strict, c.torn == 0) << c.text;
		if (!strict) {
			EXPECT_EQ(error, "line " + std::to_string(c.torn) + ": cut short (the last line, with no newline)");
		}
	}

	// Torn lines anywhere else are refused whether asked or not.
	for (const std::string &text : {std::string("0.000 02 00 10 00\n2165.7\n10.000 02 00 12 00\n"),
					hid + "E: 000001.500000 8 02 01 1\nE: 000002.000000 8 02 01 10 00 20 00 30 00\n"}) {
		std::vector<recording::RecordedReport> out;
		std::string error;
		int torn = 0;
		// In both texts the short line has a newline and another line after it, so it is not the
		// end of a write that broke off.
		EXPECT_FALSE(recording::parse_recording(text, out, error, nullptr, &torn)) << text;
	}
}

TEST(ToolRecording, ByteOrderMarks)
{
	std::vector<recording::RecordedReport> out;
	std::string error;
	EXPECT_TRUE(recording::parse_recording("\xEF\xBB\xBF# a note\n0.000 02 00\n", out, error)) << error;
	EXPECT_EQ(out.size(), 1u);
	// The literal is in two parts because a hex escape takes in every hex digit after it: the 0 of
	// the time would otherwise become part of \xBF. Before the # above there is no such danger.
	EXPECT_TRUE(recording::parse_recording("\xEF\xBB\xBF"
					       "0.000 02 00\n",
					       out, error))
		<< error;
	// FF FE is the byte order mark of UTF-16 with the low byte first. It is enough for the
	// refusal, which names the encoding instead of complaining about an unreadable first line.
	EXPECT_FALSE(recording::parse_recording("\xFF\xFE#\0 \0", out, error));
	EXPECT_EQ(error, "line 1: UTF-16 text; a recording is plain ASCII text");
}
