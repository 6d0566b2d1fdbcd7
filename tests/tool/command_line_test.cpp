// The tool's command line: validated values, options anywhere, JSON lines, write errors, version.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>

#include "attached_pen.h"
#include "tool_run.h"

namespace {

// Each test starts the real tool as a child process and checks its exit status, standard output
// and standard error apart from each other. Most set up a stub xrandr first, because its listing
// gives the monitor layout, then hand the child either a silent pen on node 3 or the replayed
// handwriting. The first tests cover which arguments are refused or taken, the later ones how
// output behaves: JSON lines, flushing, a full device, verbose lines. Status 2 means a bad command
// line, 1 a failed write.
const Settings pen_at_3 = {{"PENDISPLAY_VIRTUAL_NODE", "3"}};

// err is searched for inside the message rather than compared whole, so a row names just the part
// that matters to it, and "" would match anything.
struct LineCase {
	std::vector<std::string> args;
	int status;
	const char *err; // a piece of standard error, or ""
};

} // namespace

// A pen and a monitor are present throughout, so a refusal can come from the arguments alone and
// not from missing hardware, which has a status of its own.
TEST(ToolCommandLine, RefusesWhatItCannotDo)
{
	StubXrandr xrandr(test_pen::desktop);
	// Expected texts that end in a newline pin the end of the message too: '--bogus=3' must be
	// reported as '--bogus', without its value. '-x' is an unknown option, yet '-1' after mode is
	// read as a bad argument.
	const LineCase cases[] = {
		{{"watch", "--seconds", "abc"}, 2, "--seconds wants a number greater than 0, not 'abc'"},
		{{"watch", "--seconds", "-1"}, 2, "not '-1'"},
		{{"watch", "--seconds", "0"}, 2, "not '0'"},
		{{"watch", "--seconds", "inf"}, 2, "not 'inf'"},
		{{"watch", "--count", "2.5"}, 2, "--count wants a whole number"},
		// Numbers in plain digits only, the same for every option.
		{{"watch", "--count", "1e3"}, 2, "--count wants a whole number greater than 0, not '1e3'"},
		{{"watch", "--count", "1.5"}, 2, "--count wants a whole number greater than 0, not '1.5'"},
		{{"watch", "--count", " 5"}, 2, "--count wants a whole number greater than 0, not ' 5'"},
		{{"watch", "--count", "+5"}, 2, "not '+5'"},
		{{"watch", "--seconds", " 1"}, 2, "--seconds wants a number greater than 0, not ' 1'"},
		{{"watch", "--seconds", "1e3"}, 2, "not '1e3'"},
		{{"watch", "--seconds", "0x10"}, 2, "not '0x10'"},
		{{"watch", "--seconds", "1."}, 2, "not '1.'"},
		{{"watch", "--seconds", "nan"}, 2, "not 'nan'"},
		{{"draw", "--out", "x.png", "--idle-ms", "5 "}, 2, "--idle-ms wants a number greater than 0, not '5 '"},
		{{"watch", "--count"}, 2, "pendisplay-tool: --count wants a value"},
		{{"watch", "--record="}, 2, "--record wants FILE, not an empty value"},
		{{"watch", "--record", ""}, 2, "--record wants FILE, not an empty value"},
		{{"draw", "--out="}, 2, "--out wants FILE, not an empty value"},
		{{"status", "--json=yes"}, 2, "pendisplay-tool: --json takes no value"},
		{{"status", "-x"}, 2, "pendisplay-tool: unknown option -x\n"},
		{{"mode", "-1"}, 2, "mode: give pen (or 0) or mouse (or 1), not '-1'"},
		{{"mode", "2"}, 2, "mode: give pen (or 0) or mouse (or 1), not '2'"},
		{{"watch", "stray"}, 2, "watch takes no argument 'stray'"},
		{{"status", "--count", "3"}, 2, "--count does not apply to status"},
		{{"draw", "--json", "--out", "x.png"}, 2, "--json does not apply to draw"},
		{{"status", "--bogus"}, 2, "pendisplay-tool: unknown option --bogus\n"},
		{{"status", "--bogus=3"}, 2, "pendisplay-tool: unknown option --bogus\n"},
		{{"mode"}, 2, "mode wants an argument"},
		{{"mode", "0", "1"}, 2, "mode takes no argument '1'"},
		{{"watch", "--format", "hid-recorder"}, 2, "--format goes with --record"},
		{{"watch", "--record", "x", "--format", "pcap"}, 2, "pendisplay or hid-recorder"},
		{{"bogus"}, 2, "unknown command: bogus"},
		{{}, 2, "usage: pendisplay-tool"},
		{{"status", "--version"}, 2, "--version does not apply to status"},
	};
	for (const LineCase &c : cases) {
		std::string line;
		for (const std::string &a : c.args)
			line += a + " ";
		ProcessRun r = tool(c.args, pen_at_3);
		EXPECT_EQ(r.status, c.status) << line << "\n"
					      << r.err;
		EXPECT_NE(r.err.find(c.err), std::string::npos) << line << "\n"
								<< r.err;
		// Even the usage text for an empty command line goes to standard error, so a script
		// reading standard output gets nothing from a refused call.
		EXPECT_EQ(r.out, "") << line;
	}
}

TEST(ToolCommandLine, TakesValuesInEitherFormAndGlobalOptionsAnywhere)
{
	StubXrandr xrandr(test_pen::desktop);
	// The first entry spells out its type because a range-for cannot deduce an element type from
	// nested braces alone; the others convert to it. In the last entry both limits are given and
	// the count has to end the watch, well before its 30 seconds.
	for (std::vector<std::string> args : {std::vector<std::string>{"watch", "--count=5"},
					      {"watch", "--count", "5"},
					      {"--verbose", "watch", "--count=5"},
					      {"watch", "--count=5", "--verbose"},
					      {"watch", "--seconds=30", "--count=5"}}) {
		ProcessRun r = tool(args, replaying);
		EXPECT_EQ(r.status, 0) << args[0] << args[1] << "\n"
				       << r.err;
		EXPECT_EQ(point_lines(r.out).size(), 5u) << r.out;
		bool verbose = args[0] == "--verbose" || args.back() == "--verbose";
		// Comparing with the flag checks both directions: the library's line must show with
		// --verbose before or after the command, and must be absent without it.
		EXPECT_EQ(r.err.find("+++++++DS_ATTACHED=/dev/hidraw3") != std::string::npos, verbose) << r.err;
	}
	// No replay is set, so the pen stays silent and only the time limit can end this watch. Half a
	// second also shows that --seconds takes a fraction, and a watch without reports still counts
	// as success.
	ProcessRun timed = tool({"watch", "--seconds=0.5"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}});
	EXPECT_EQ(timed.status, 0) << timed.err;
	EXPECT_NE(timed.out.find("summary: no pen reports received"), std::string::npos) << timed.out;
}

// Neither a pen nor a stub xrandr is set up, since version and help have to work without them.
TEST(ToolCommandLine, VersionAndHelp)
{
	ProcessRun version = tool({"--version"});
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out, "pendisplay-tool " PENDISPLAY_VERSION "\n");
	ProcessRun help = tool({"--help"});
	EXPECT_EQ(help.status, 0);
	// The two leading spaces tie each match to an indented entry of the command list, not to the
	// same word inside a sentence.
	for (const char *command : {"status", "doctor", "watch", "log", "draw", "mode", "probe"})
		EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;
	EXPECT_NE(help.out.find("3 no pen display found"), std::string::npos) << help.out;
	EXPECT_NE(help.out.find("4 no monitor geometry (status, draw)"), std::string::npos) << help.out;
	ProcessRun watch_help = tool({"watch", "-h"});
	EXPECT_EQ(watch_help.status, 0);
	EXPECT_NE(watch_help.out.find("--record FILE"), std::string::npos) << watch_help.out;
	EXPECT_NE(watch_help.out.find("--verbose"), std::string::npos) << watch_help.out;
}

TEST(ToolCommandLine, WatchJsonIsOneObjectALine)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun r = tool({"watch", "--json", "--count", "20"}, replaying);
	ASSERT_EQ(r.status, 0) << r.err;
	std::istringstream in(r.out);
	int points = 0, summaries = 0;
	// Starts below zero so that a first point at time 0 passes; after that, times may repeat but
	// not go back.
	double last_time = -1;
	for (std::string line; std::getline(in, line);) {
		QJsonParseError error;
		QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
		ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
		// The summary has no coordinates, so it is counted apart and skips the point checks. Its
		// own report count must agree with --count.
		if (o.contains("summary")) {
			summaries++;
			EXPECT_EQ(o["summary"].toObject()["reports"].toInt(), 20);
			continue;
		}
		points++;
		EXPECT_GE(o["time"].toDouble(), last_time);
		last_time = o["time"].toDouble();
		// The pen's monitor sits at +1920+0 on the stub desktop, so its left edge is x = 1920. A
		// position given without that offset, such as 500, would fail here.
		EXPECT_GE(o["x"].toInt(), 1920) << line;
		EXPECT_TRUE(o.contains("y") && o.contains("pressure")) << line;
	}
	EXPECT_EQ(points, 20);
	EXPECT_EQ(summaries, 1);
}

TEST(ToolCommandLine, JsonLinesComeAsThePointsDo)
{
	StubXrandr xrandr(test_pen::desktop);
	// The recording lasts about three seconds: the first line must be
	// readable long before the watch ends.
	ToolProcess watch({"watch", "--json", "--seconds", "20"}, with(replaying, {{"PENDISPLAY_VIRTUAL_LOOP", "1"}}));
	EXPECT_TRUE(watch.wait_for_out("\"pressure\"", 5000));
	// The child is still writing to a file, where stdio normally saves output up into blocks. A
	// last byte other than a newline would show that part of a line had been let out.
	EXPECT_EQ(watch.out().back(), '\n') << "each line flushed whole";
	// The interrupt must be handled as a normal end: status 0 with a summary, where a child killed
	// by SIGINT would give 128 + 2 = 130.
	watch.signal(SIGINT);
	ProcessRun r = watch.finish();
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("{\"summary\""), std::string::npos);
}

TEST(ToolCommandLine, AFullStandardOutputIsAFailure)
{
	StubXrandr xrandr(test_pen::desktop);
	struct {
		std::vector<std::string> args;
		Settings settings;
	} cases[] = {
		{{"--help"}, {}},
		{{"--version"}, {}},
		{{"status"}, pen_at_3},
		{{"status", "--json"}, pen_at_3},
		{{"watch", "--count", "5"}, replaying},
		{{"doctor"}, pen_at_3},
	};
	for (auto &c : cases) {
		// /dev/full opens normally but fails every write with ENOSPC. Output as short as the
		// version line may sit in a buffer until the end, so the tool has to check the final flush
		// as well as each write.
		ProcessRun r = ToolProcess(c.args, c.settings, "/dev/full").finish();
		EXPECT_EQ(r.status, 1) << c.args[0] << "\n"
				       << r.err;
		EXPECT_NE(r.err.find("cannot write standard output: No space left on device"), std::string::npos)
			<< c.args[0] << "\n"
			<< r.err;
	}
}

TEST(ToolCommandLine, VerboseLinesSurviveARedirect)
{
	StubXrandr xrandr(test_pen::desktop);
	// Standard error is a file here: the library's lines must be flushed
	// there before the tool leaves.
	ProcessRun r = tool({"status", "--verbose"}, pen_at_3);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.err.find(" read dispInf0 HDMI-1 connected"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("+++++++DS_ATTACHED=/dev/hidraw3"), std::string::npos) << r.err;
	// The library's lines must stay out of standard output, where they would mix with the status
	// report.
	EXPECT_EQ(r.out.find("DS_ATTACHED"), std::string::npos);
}
