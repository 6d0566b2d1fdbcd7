// The preloaded virtual digitizer's recording: read once by the process that opens the node, refused clearly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "output_capture.h"
#include "test_pen.h"
#include "tool_run.h"

namespace {

size_t count_of(const std::string &text, const std::string &part)
{
	size_t n = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		n++;
	return n;
}

std::string handwriting() { return read_file(PENDISPLAY_DATA "/handwriting.rec"); }

Settings replay_of(const std::string &path) { return {{"PENDISPLAY_VIRTUAL_REPLAY", path}, {"PENDISPLAY_VIRTUAL_DELAY_MS", "100"}}; }

} // namespace

TEST(VirtualReplay, BadRecordingIsRefusedOnceAndNoPenIsFound)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	const struct {
		const char *name;
		std::string text; // a folder when empty and the name ends in /
		const char *said;
	} cases[] = {
		{"malformed.rec", "0.000 02 00\nxx 02\n", "line 2: bad offset"},
		{"torn-inside.rec", "0.000 02 00 10 00\n2165.7\n10.000 02 00 12 00\n", "line 2: a report holds 1 to 64 bytes"},
		{"empty.rec", "", "holds no reports"},
		{"comments.rec", "# pendisplay recording 1\n# offset_ms report bytes in hex\n", "holds no reports"},
		{"utf16.rec", std::string("\xFF\xFE#\0 \0", 6), "line 1: UTF-16 text"},
		{"folder/", "", "is a directory, not a recording"},
		{"missing.rec", "", "No such file or directory"},
	};
	for (auto &c : cases) {
		std::string path = dir.path() + "/" + c.name;
		if (path.back() == '/')
			mkdir(path.c_str(), 0755);
		else if (std::string(c.name) != "missing.rec")
			write_file(path, c.text);
		for (const char *command : {"status", "watch"}) {
			ProcessRun r = tool({command, "--seconds", "1"}, replay_of(path));
			if (std::string(command) == "status")
				r = tool({command}, replay_of(path));
			EXPECT_EQ(r.status, 3) << c.name << " " << command << ": " << r.out << r.err;
			EXPECT_EQ(count_of(r.err, "pendisplay-virtual:"), 1u) << c.name << " " << command << ": " << r.err;
			EXPECT_NE(r.err.find("pendisplay-virtual: " + path + ": " + c.said), std::string::npos)
				<< c.name << " " << command << ": " << r.err;
			EXPECT_NE(r.err.find("; no device at /dev/hidraw3\n"), std::string::npos) << r.err;
			EXPECT_NE(r.err.find("no pen display found"), std::string::npos) << r.err;
		}
	}
	// The node is not there at all, not even to the first open.
	ProcessRun doctor = tool({"doctor"}, replay_of(dir.path() + "/malformed.rec"));
	EXPECT_NE(doctor.out.find("hidraw nodes:\n  none\n"), std::string::npos) << doctor.out;
	EXPECT_EQ(count_of(doctor.err, "pendisplay-virtual:"), 1u) << doctor.err;
}

TEST(VirtualReplay, ProgramsThatNeverOpenTheNodeNeverReadTheRecording)
{
	TempDir dir;
	std::string bad = dir.path() + "/bad.rec";
	write_file(bad, "not a recording\n");
	// The shell and the programs of a pipeline load the preload too.
	ProcessRun r = run_process("/bin/sh", {"-c", "echo x | cat"},
				   {{"PENDISPLAY_VIRTUAL_REPLAY", bad}, {"PENDISPLAY_VIRTUAL_ID", "nonsense"}},
				   PENDISPLAY_VIRTUAL_LIBRARY);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "x\n");
	EXPECT_EQ(r.err, "");
}

TEST(VirtualReplay, RecordingIdsComeFromItsHeader)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string rec = dir.path() + "/pen.hid", again = dir.path() + "/again.rec";
	write_file(rec, "R: 2 a1 00\nN: Pen\nP: \nI: 3 05af 0061\nE: 000000.000000 8 02 00 10 00 20 00 30 00\n");
	ProcessRun r = tool({"watch", "--count", "1", "--seconds", "20", "--record", again}, replay_of(rec));
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(read_file(again).find("# device 05af:0061 bus 3"), std::string::npos) << read_file(again);
}

TEST(VirtualReplay, TornLastLineIsNamedAndSkipped)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string text = handwriting();
	ASSERT_EQ(text.back(), '\n');
	size_t last = text.rfind('\n', text.size() - 2) + 1; // the last line's start
	size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
	std::string rec = dir.path() + "/torn.rec";
	write_file(rec, text.substr(0, last + 6)); // "3045.1": cut inside its time
	ProcessRun r = tool({"watch", "--count", "609", "--seconds", "20"}, replay_of(rec));
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(point_lines(r.out).size(), 609u) << r.out;
	EXPECT_EQ(count_of(r.err, "pendisplay-virtual:"), 1u) << r.err;
	EXPECT_NE(r.err.find("pendisplay-virtual: " + rec + ": line " + std::to_string(lines) +
			     " is cut short (no newline at its end); the 609 reports before it are replayed\n"),
		  std::string::npos)
		<< r.err;
}

TEST(VirtualReplay, ByteOrderMarkIsSkipped)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string rec = dir.path() + "/marked.rec";
	write_file(rec, "\xEF\xBB\xBF" + handwriting());
	ProcessRun r = tool({"watch", "--count", "610", "--seconds", "20"}, replay_of(rec));
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(point_lines(r.out).size(), 610u);
	EXPECT_EQ(r.err.find("pendisplay-virtual:"), std::string::npos) << r.err;
}

// With no delay the pen's first report goes out while the library's first
// attach is still under way, and the reader the attach starts may deliver it
// before the attach returns: the tool's listener is registered before the
// attach. The race is narrow (here about one watch in twenty, twenty at
// once, lost a report without that), so this guards the whole replay
// rather than proving the order.
TEST(VirtualReplay, NoDelayLosesNoReport)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun r = tool({"watch", "--count", "610", "--seconds", "20"},
			    with(replaying, {{"PENDISPLAY_VIRTUAL_DELAY_MS", "0"}}));
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(point_lines(r.out).size(), 610u) << r.err;
}
