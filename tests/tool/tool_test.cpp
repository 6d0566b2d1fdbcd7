// pendisplay-tool as a user runs it: a separate process with the virtual digitizer preloaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include "attached_pen.h"
#include "drawn_strokes.h"
#include "dummy_x.h"
#include "requirement.h"
#include "recording.h"
#include "tool_run.h"


// Runs the tool's commands to their end and checks exit status, printed text and the files they
// leave. A test picks its pen through settings: PENDISPLAY_VIRTUAL_NODE for a device at a given
// node, or replaying for one that also sends the handwriting recording. Where coordinates are
// checked, the pen display is the 1920x1080 monitor at +1920+0, so x runs from 1920 up to but not
// including 3840. The expected statuses are 0 for success, 2 for wrong usage and 3 for no device.
// The last test runs the demo script instead of calling the tool directly.
TEST(Tool, StatusInWordsAndInJson)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun text = tool({"status"}, {{"PENDISPLAY_VIRTUAL_NODE", "5"}});
	EXPECT_EQ(text.status, 0) << text.err;
	EXPECT_NE(text.out.find("attached:  /dev/hidraw5\n"), std::string::npos) << text.out;
	EXPECT_NE(text.out.find("monitor:   1920x1080 at +1920+0"), std::string::npos);
	EXPECT_NE(text.out.find("T350_QKRA2270"), std::string::npos);
	EXPECT_NE(text.out.find("values:    infoValue1 2048, infoValue2 1 (the same in every device record; no meaning "
				"of their own)\n"),
		  std::string::npos)
		<< text.out;
	EXPECT_EQ(text.out.find("read dispInf0"), std::string::npos) << "the library's lines stay out";

	ProcessRun json = tool({"status", "--json"}, {{"PENDISPLAY_VIRTUAL_NODE", "5"}});
	EXPECT_EQ(json.status, 0);
	QJsonParseError error;
	QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
	// A parse error ends the test here, since the empty object it leaves would only make every
	// check below fail with less to go on.
	ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
	EXPECT_TRUE(o["attached"].toBool());
	EXPECT_EQ(o["node"].toString().toStdString(), "/dev/hidraw5");
	EXPECT_EQ(o["monitor"].toObject()["x"].toInt(), 1920);
	// The right bound is the monitor's x plus its width: 1920 + 1920 = 3840.
	EXPECT_EQ(o["device"].toObject()["bounds"].toObject()["right"].toInt(), 3840);
}

TEST(Tool, StatusWithoutADeviceExplains)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun text = tool({"status"});
	EXPECT_EQ(text.status, 3);
	EXPECT_NE(text.err.find("permissions"), std::string::npos);
	EXPECT_NE(text.err.find("xrandr"), std::string::npos);

	ProcessRun json = tool({"status", "--json"});
	EXPECT_EQ(json.status, 3);
	QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
	// The default of true makes a missing "attached" key fail too, not just a wrong value.
	EXPECT_FALSE(o["attached"].toBool(true)) << json.out;
}

TEST(Tool, WatchPrintsPointsAndASummary)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun r = tool({"watch", "--count", "50"}, replaying);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(lines_of(r.out, "summary: 50 reports"), 1u) << r.out;
	EXPECT_NE(r.out.find("largest gap"), std::string::npos);
	EXPECT_NE(r.out.find("bounding box ("), std::string::npos);
	std::istringstream in(r.out);
	int points = 0;
	for (std::string line; std::getline(in, line);) {
		double ms;
		int x, y, pressure;
		// The column names and the summary do not begin with four numbers, so only point lines are
		// counted.
		if (sscanf(line.c_str(), "%lf %d %d %d", &ms, &x, &y, &pressure) == 4) {
			points++;
			EXPECT_GE(x, 1920);
			EXPECT_LT(x, 3840);
		}
	}
	EXPECT_EQ(points, 50);
}

TEST(Tool, RecordingRoundTrip)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string recorded = dir.path() + "/watched.rec";
	// The count has to equal the number of reports in handwriting.rec, because the sizes are
	// compared below; a new recording with another length needs a new count here.
	ProcessRun r = tool({"watch", "--count", "610", "--seconds", "20", "--record", recorded}, replaying);
	ASSERT_EQ(r.status, 0) << r.err;

	std::vector<recording::RecordedReport> original, again;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(read_file(PENDISPLAY_DATA "/handwriting.rec"), original, error)) << error;
	ASSERT_TRUE(recording::parse_recording(read_file(recorded), again, error)) << error;
	// The loop indexes both vectors by the size of the first, so unequal sizes must stop the test
	// before it.
	ASSERT_EQ(again.size(), original.size());
	for (size_t i = 0; i < original.size(); i++)
		ASSERT_EQ(again[i].report, original[i].report) << "report " << i;
	// First to last report is measured, which leaves the 200 ms delay before the replay out of the
	// comparison. The tolerance is a tenth: an original span of 5000 ms would accept 4500 to 5500.
	double recorded_span = again.back().offset_ms - again.front().offset_ms;
	double original_span = original.back().offset_ms - original.front().offset_ms;
	EXPECT_NEAR(recorded_span, original_span, 0.1 * original_span) << "replayed at its recorded pace";
}

TEST(Tool, DrawRendersStrokesInsideThePenDisplay)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string png = dir.path() + "/word.png";
	ProcessRun r = tool({"draw", "--out", png, "--idle-ms", "500"}, replaying);
	ASSERT_EQ(r.status, 0) << r.err;
	QImage image(QString::fromStdString(png));
	// A missing or unreadable picture gives a null image, which has no pixels to look for strokes
	// in.
	ASSERT_FALSE(image.isNull());

	DrawnStrokes drawn = drawn_strokes(image, 1920, 1080);
	EXPECT_GT(drawn.strokes, 500);
	EXPECT_EQ(drawn.outside, 0);
}

TEST(Tool, ModeShowsTheSelectorByte)
{
	StubXrandr xrandr(test_pen::desktop);
	const struct {
		const char *word;
		const char *out;
	} cases[] = {
		{"pen", "mode pen (0): selector byte 0x64 sent\n"},
		{"0", "mode pen (0): selector byte 0x64 sent\n"},
		{"mouse", "mode mouse (1): selector byte 0x67 sent\n"},
		{"1", "mode mouse (1): selector byte 0x67 sent\n"},
	};
	// The word and the number of a mode must print the same line, and the whole output is
	// compared, so any extra line fails.
	for (auto &c : cases) {
		ProcessRun r = tool({"mode", c.word}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}});
		EXPECT_EQ(r.status, 0) << c.word << "\n"
				       << r.err;
		EXPECT_EQ(r.out, c.out) << c.word;
	}
	EXPECT_EQ(tool({"mode", "pencil"}).status, 2);
}

TEST(Tool, ProbeWantsYes)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun refused = tool({"probe"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}});
	EXPECT_EQ(refused.status, 2);
	EXPECT_NE(refused.err.find("--yes"), std::string::npos);
	// Empty standard output shows that the refusal came before any probe step was reported.
	EXPECT_EQ(refused.out, "");

	ProcessRun ran = tool({"probe", "--yes"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"PENDISPLAY_VIRTUAL_FEATURES", "09 01 02"}});
	EXPECT_EQ(ran.status, 0) << ran.err;
	EXPECT_NE(ran.out.find("write() wrote 2 bytes"), std::string::npos) << ran.out;
}

TEST(Tool, HelpForEveryCommand)
{
	for (const char *command : {"status", "watch", "log", "draw", "mode", "probe"}) {
		// No device and no xrandr stub are set up, so help has to work without either.
		ProcessRun r = tool({command, "--help"});
		EXPECT_EQ(r.status, 0) << command;
		// A match at position 0 means the usage line is the very first thing printed.
		EXPECT_EQ(r.out.rfind(std::string("usage: pendisplay-tool ") + command, 0), 0u) << r.out;
	}
	EXPECT_EQ(tool({}).status, 2);
	EXPECT_EQ(tool({"bogus"}).status, 2);
}

TEST(Demo, RunsEndToEndAsTheReadmeSays)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed");
	TempDir dir;
	std::string png = dir.path() + "/demo.png";
	// Both streams of the script go to one log, which also serves as the failure message.
	std::string command = std::string(PENDISPLAY_SCRIPTS "/run-demo.sh ") + PENDISPLAY_BUILD + " " + png + " > " +
			      dir.path() + "/log 2>&1";
	EXPECT_EQ(system(command.c_str()), 0) << read_file(dir.path() + "/log");
	std::string log = read_file(dir.path() + "/log");
	EXPECT_NE(log.find("attached:  /dev/hidraw3"), std::string::npos) << log;
	EXPECT_NE(log.find("summary: 610 reports"), std::string::npos) << log;
	EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
	// Root or not, a host without the device is told what is missing.
	if (access("/dev/uinput", F_OK) != 0) {
		EXPECT_NE(log.find("There is no /dev/uinput here: the kernel's uinput module is not loaded"),
			  std::string::npos)
			<< log;
		// Becoming root would not make the missing node appear, so that advice must not be
		// printed.
		EXPECT_EQ(log.find("Run it as root"), std::string::npos) << log;
	}
}
