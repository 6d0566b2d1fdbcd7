// What the tool reports is what happened: output paths, recordings under signals, so.log, probe, pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <csignal>

#include "attached_pen.h"
#include "recording.h"
#include "tool_run.h"

namespace {

// Checks that the tool's exit status and closing messages agree with what reached the disk, above
// all when something goes wrong. The tests provoke failures with paths that cannot be opened, with
// /dev/full, with signals and with closed descriptors or pipes, then read the files back and
// compare them with what was said. Recordings go through parse_recording(), so a cut or foreign
// line shows as a parse error. These settings replay the handwriting over and over, for runs that
// must be ended by something other than the end of the pen's data.
const Settings looping = with(replaying, {{"PENDISPLAY_VIRTUAL_LOOP", "1"}});

bool exists(const std::string &path)
{
	struct stat st;
	// stat() follows symbolic links, and any failure counts as absent, so a dangling link does not
	// exist here.
	return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(ToolTruth, UnwritableOutputsFailBeforeWatching)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string fifo = dir.path() + "/nobody-reads";
	// Opening a pipe for writing without a reader blocks, unless O_NONBLOCK is given; then it
	// fails with ENXIO, "No such device or address", the reason expected below.
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	struct {
		std::vector<std::string> args;
		const char *reason;
	} cases[] = {
		{{"watch", "--record", fifo}, "No such device or address"},
		{{"watch", "--record", "/nonexistent/dir/x.rec"}, "cannot write /nonexistent/dir/x.rec: No such file or directory"},
		{{"watch", "--record", dir.path()}, "Is a directory"},
		{{"draw", "--out", "/nonexistent/dir/x.png"}, "cannot write /nonexistent/dir/x.png: No such file or directory"},
		{{"draw", "--out", "/proc/x.png"}, "cannot write /proc/x.png"},
	};
	for (auto &c : cases) {
		// A pen that writes for ever: only the check can end the run.
		ProcessRun r = tool(c.args, looping);
		// If the check let a run through, finish() would kill it after its default 30 s and the
		// status would be 137. In every row args[2] is the output path.
		EXPECT_EQ(r.status, 1) << c.args[2] << "\n"
				       << r.err;
		EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
		// Even the column names count as output, so the check has to come before they are printed.
		EXPECT_EQ(r.out, "") << "nothing watched, nothing claimed";
	}
}

TEST(ToolTruth, RecordingIsWholeWhateverEndsTheWatch)
{
	StubXrandr xrandr(test_pen::desktop);
	// The first three signals can be handled and must lead to an orderly end with status 0.
	// SIGKILL cannot be caught, so there the file must already be whole without any last work by
	// the tool.
	for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
		TempDir dir;
		std::string rec = dir.path() + "/pen.rec";
		ToolProcess watch({"watch", "--record", rec}, looping);
		// The first line of output shows that the tool is past its start; a signal sent earlier
		// could end it before there is a recording to check.
		ASSERT_TRUE(watch.wait_for_out("\n", 5000)) << watch.err();
		// Leaves time for more than the 20 reports asked for below.
		usleep(300000);
		watch.signal(sig);
		ProcessRun r = watch.finish();

		std::vector<recording::RecordedReport> reports;
		std::string error;
		std::string text = read_file(rec);
		ASSERT_TRUE(recording::parse_recording(text, reports, error)) << strsignal(sig) << ": " << error;
		EXPECT_EQ(text.back(), '\n') << strsignal(sig) << ": the last report is whole";
		EXPECT_GT(reports.size(), 20u) << strsignal(sig);
		if (sig == SIGKILL) {
			// 128 + 9 = 137. The closing message is not looked for, since a killed process cannot
			// print one.
			EXPECT_EQ(r.status, 128 + SIGKILL);
			continue;
		}
		EXPECT_EQ(r.status, 0) << strsignal(sig) << "\n"
				       << r.err;
		// The number comes from the file itself, so the message is held against what was really
		// stored.
		std::string said = "recorded " + std::to_string(reports.size()) + " raw reports to " + rec;
		EXPECT_NE(r.out.find(said), std::string::npos) << strsignal(sig) << "\n"
							       << r.out.substr(r.out.size() - 200);
	}
}

TEST(ToolTruth, AClosedPipeEndsTheWatchWithTheRecordingWhole)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string fifo = dir.path() + "/pipe", rec = dir.path() + "/pen.rec";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// The reader must be open before the tool is started, because the child's write-only open of
	// the pipe waits for one. O_NONBLOCK lets this open return without a writer, and O_CLOEXEC
	// keeps the descriptor out of the child; a copy there would hold the pipe open after the
	// close() below.
	int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	ASSERT_GE(reader, 0);
	ToolProcess watch({"watch", "--record", rec}, looping, fifo);
	// The column names, then the first point.
	std::string got;
	char chunk[256];
	// Up to 200 tries with 20 ms between them, about 4 s. A read of 0 (no writer yet) and one of
	// -1 (nothing to read yet) are both simply tried again.
	for (int i = 0; i < 200 && std::count(got.begin(), got.end(), '\n') < 2; i++) {
		ssize_t n = read(reader, chunk, sizeof chunk);
		if (n > 0)
			got.append(chunk, size_t(n));
		else
			usleep(20000);
	}
	close(reader); // like 'pendisplay-tool watch | head -2'
	// Standard output was a pipe, so r.out is empty here and only the status, the error text and
	// the recording can be checked.
	ProcessRun r = watch.finish();
	// Quietly, as libinput's tools end.
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
	std::vector<recording::RecordedReport> reports;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(read_file(rec), reports, error)) << error;
	EXPECT_GT(reports.size(), 0u);
}

TEST(ToolTruth, LogConfirmsSoLogGrew)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	// The line already in the file shows whether the tool appends or overwrites: it must still be
	// there once at the end.
	write_file(dir.path() + "/so.log", "an earlier line\n");
	// The working directory is the temporary one, which is where so.log is expected.
	ProcessRun r = tool({"log", "--count", "30"}, replaying, dir.path());
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("appended 30 lines to " + dir.path() + "/so.log"), std::string::npos) << r.out;
	std::string log = read_file(dir.path() + "/so.log");
	EXPECT_EQ(lines_of(log, "an earlier line"), 1u);
	// Logged lines begin with "[", which the earlier line does not, so the two counts stay apart.
	EXPECT_EQ(lines_of(log, "["), 30u) << log;
}

TEST(ToolTruth, LogThatCannotBeWrittenIsAFailure)
{
	StubXrandr xrandr(test_pen::desktop);
	// so.log a directory: the tool's own check refuses it before watching.
	TempDir blocked;
	ASSERT_EQ(mkdir((blocked.path() + "/so.log").c_str(), 0700), 0);
	ProcessRun refused = tool({"log", "--count", "3"}, replaying, blocked.path());
	EXPECT_EQ(refused.status, 1) << refused.err;
	EXPECT_NE(refused.err.find("log: cannot write " + blocked.path() + "/so.log: Is a directory"), std::string::npos)
		<< refused.err;
	EXPECT_EQ(refused.out.find("appended"), std::string::npos) << refused.out;

	// so.log opens but keeps nothing: the library's lines vanish without
	// a word, and the count afterwards shows it.
	TempDir full;
	// /dev/full can be opened for writing, so a check that only opens the file passes; each write
	// then fails for lack of space.
	ASSERT_EQ(symlink("/dev/full", (full.path() + "/so.log").c_str()), 0);
	ProcessRun lost = tool({"log", "--count", "3"}, replaying, full.path());
	EXPECT_EQ(lost.status, 1) << lost.err;
	EXPECT_NE(lost.err.find("grew by 0 lines, not by the 3 points logged"), std::string::npos) << lost.err;
	EXPECT_EQ(lost.out.find("appended"), std::string::npos) << lost.out;
}

TEST(ToolTruth, ProbeFailsWhenAStepFails)
{
	StubXrandr xrandr(test_pen::desktop);
	struct {
		const char *features;
		int status;
		const char *err;
	} cases[] = {
		{"09 01 02 03", 0, ""},
		{"-", 1, "probe: 2 of 3 steps failed"}, // report 9 refused
	};
	for (auto &c : cases) {
		// The features value "-" is not passed on: environment() takes it as an order to remove
		// the variable.
		ProcessRun r = tool({"probe", "--yes"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"PENDISPLAY_VIRTUAL_FEATURES", c.features}});
		EXPECT_EQ(r.status, c.status) << c.features << "\n"
					      << r.err;
		// An empty string is found in any text, so for the first row this check holds by itself
		// and the status does the work.
		EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
		// Expected in both rows: the write step must run and be reported even though other steps
		// failed.
		EXPECT_NE(r.out.find("write() wrote 2 bytes"), std::string::npos) << r.out;
	}
}

TEST(ToolTruth, DrawWritesTheFormatItsNameAsks)
{
	StubXrandr xrandr(test_pen::desktop);
	struct {
		const char *name;
		const char *format; // for QImage, or nullptr when refused
		std::string magic;
	} cases[] = {
		{"word.png", "PNG", "\x89PNG"},
		{"word.jpg", "JPG", "\xff\xd8\xff"},
		{"word.JPEG", "JPEG", "\xff\xd8\xff"},
		{"word.bmp", "BMP", "BM"},
		{"word.xyz", nullptr, ""},
		{"word", nullptr, ""},
	};
	for (auto &c : cases) {
		TempDir dir;
		std::string path = dir.path() + "/" + c.name;
		ProcessRun r = tool({"draw", "--out", path, "--idle-ms", "300"}, replaying);
		// Without a known ending the run must be refused as wrong usage, with status 2, and no
		// file may be left behind.
		if (!c.format) {
			EXPECT_EQ(r.status, 2) << c.name << "\n"
					       << r.err;
			EXPECT_NE(r.err.find("cannot tell a picture format"), std::string::npos) << r.err;
			EXPECT_FALSE(exists(path));
			continue;
		}
		EXPECT_EQ(r.status, 0) << c.name << "\n"
				       << r.err;
		// The first bytes are compared because a file name proves nothing about its content: 4
		// bytes for PNG, 3 for JPEG, 2 for BMP. An ending in capitals must work as well.
		EXPECT_EQ(read_file(path).substr(0, c.magic.size()), c.magic) << c.name;
		EXPECT_FALSE(QImage(QString::fromStdString(path), c.format).isNull()) << c.name;
	}
}

TEST(ToolTruth, ClosedStandardOutputIsAFailure)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	const struct {
		std::vector<std::string> args;
		Settings settings;
	} cases[] = {
		{{"--version"}, {}},
		{{"status"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}}},
		{{"status", "--json"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}}},
		{{"doctor"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}}},
		{{"watch", "--count", "3"}, replaying},
		{{"log", "--count", "3"}, replaying},
		{{"draw", "--out", dir.path() + "/word.png", "--idle-ms", "300"}, replaying},
		{{"mode", "pen"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}}},
	};
	for (auto &c : cases) {
		ProcessRun r = tool_without({STDOUT_FILENO}, c.args, c.settings, dir.path());
		// Status 1 is wanted even where the command's real work, such as the picture, could
		// succeed, because its output was lost.
		EXPECT_EQ(r.status, 1) << c.args[0] << "\n"
				       << r.err;
		// Exactly one such line: several failed writes must not repeat the message.
		EXPECT_EQ(lines_of(r.err, "pendisplay-tool: cannot write standard output: Bad file descriptor"), 1u)
			<< c.args[0] << "\n"
			<< r.err;
	}
}

TEST(ToolTruth, ClosedStandardErrorLeavesTheRecordingClean)
{
	StubXrandr xrandr(test_pen::desktop);
	// Without DISPLAY the watch warns on standard error; that warning must
	// not land in a recording that took descriptor 2 (or 0).
	for (std::vector<int> closed : {std::vector<int>{STDERR_FILENO}, {STDIN_FILENO, STDERR_FILENO}}) {
		TempDir dir;
		std::string rec = dir.path() + "/c.rec";
		// The value "-" takes DISPLAY out of the environment, which brings on the warning.
		ProcessRun r = tool_without(closed, {"watch", "--count", "3", "--record", rec},
					    with(replaying, {{"DISPLAY", "-"}}));
		EXPECT_EQ(r.status, 0) << r.out;
		std::string text = read_file(rec);
		// The tool's own messages carry its name, so finding it in the file would mean that one
		// was written there.
		EXPECT_EQ(text.find("pendisplay-tool"), std::string::npos) << text;
		std::vector<recording::RecordedReport> reports;
		std::string error;
		EXPECT_TRUE(recording::parse_recording(text, reports, error)) << error << "\n"
									      << text;
		// Together with the clean parse this shows that no report was lost or damaged either.
		EXPECT_EQ(reports.size(), 3u) << text;
	}
}

TEST(ToolTruth, TheRecordingHoldsTheCountedReports)
{
	StubXrandr xrandr(test_pen::desktop);
	for (long count : {1L, 2L, 5L, 40L}) {
		TempDir dir;
		std::string rec = dir.path() + "/pen.rec";
		ProcessRun r = tool({"watch", "--count", std::to_string(count), "--record", rec}, replaying);
		EXPECT_EQ(r.status, 0) << r.err;
		std::vector<recording::RecordedReport> reports;
		std::string error;
		ASSERT_TRUE(recording::parse_recording(read_file(rec), reports, error)) << error;
		// The same count must show in four places: the reports in the file, the points printed,
		// the "recorded" message and the summary.
		EXPECT_EQ(long(reports.size()), count) << "--count " << count;
		EXPECT_EQ(point_lines(r.out).size(), size_t(count));
		EXPECT_NE(r.out.find("recorded " + std::to_string(count) + " raw reports to " + rec), std::string::npos)
			<< r.out;
		// The comma ends the word, so for a count of 1 "summary: 1 report," does not match
		// "summary: 1 reports,".
		std::string summary = "summary: " + std::to_string(count) + (count == 1 ? " report," : " reports,");
		EXPECT_EQ(lines_of(r.out, summary), 1u) << r.out;
	}
}

TEST(ToolTruth, ARecordingThatCannotBeWrittenIsTheWatchsFailure)
{
	StubXrandr xrandr(test_pen::desktop);
	// /dev/full opens and takes nothing: the first report's write fails.
	ProcessRun r = tool({"watch", "--count", "20", "--record", "/dev/full"}, looping);
	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_NE(r.err.find("cannot write the recording /dev/full: No space left on device"), std::string::npos) << r.err;
	// A count of recorded reports would be untrue here, so the message must be missing altogether.
	EXPECT_EQ(r.out.find("recorded "), std::string::npos) << r.out;
}

TEST(ToolTruth, DrawWithoutAStrokeWritesNothing)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string png = dir.path() + "/word.png";
	// A pen that never reports: nothing to draw, and no blank picture.
	ProcessRun none = tool({"draw", "--out", png, "--seconds", "0.5"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}});
	EXPECT_EQ(none.status, 1) << none.err;
	EXPECT_NE(none.err.find("draw: write on the pen display, then lift the pen"), std::string::npos) << none.err;
	EXPECT_NE(none.err.find("draw: no pen reports received; " + png + " not written"), std::string::npos) << none.err;
	EXPECT_EQ(none.out.find("wrote"), std::string::npos) << none.out;
	// The path must not exist at all; an empty file left by an early check for writing would fail
	// here.
	EXPECT_FALSE(exists(png));
}
