// Geometry the user can trust: status says which output the pen maps onto and why, or why none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include "attached_pen.h"
#include "dummy_x.h"
#include "tool_run.h"

namespace {

// Shared base for the runs here; tests lay DISPLAY and the like over it through with().
const Settings pen_at_3 = {{"PENDISPLAY_VIRTUAL_NODE", "3"}};

// A PATH with the shell tools the library's pipeline needs but no xrandr.
class PathWithoutXrandr {
public:
	// Only the named tools are linked, so a PATH made of this folder alone hides xrandr even on a
	// machine that has it.
	PathWithoutXrandr()
	{
		for (const char *tool : {"sh", "grep", "head", "tail", "cat"})
			std::filesystem::create_symlink(std::string("/bin/") + tool, dir_.path() + "/" + tool);
	}
	const std::string &path() const { return dir_.path(); }

private:
	TempDir dir_;
};

} // namespace

TEST(ToolGeometry, StatusNamesTheOutputAndTheRule)
{
	// The rows cover both branches of the rule. In the first, HDMI-1 is the first non-primary
	// output and lies away from the origin, so it is taken. In the second, DP-1 comes first but
	// sits at +0+0, so the choice falls to the last non-primary output.
	struct {
		const char *listing;
		const char *monitor;
		const char *output;
	} cases[] = {
		{"eDP-1 connected primary 1920x1080+0+0 (normal) 344mm x 194mm\n"
		 "HDMI-1 connected 1920x1080+1920+0 (normal) 527mm x 296mm\n",
		 "monitor:   1920x1080 at +1920+0", "output:    HDMI-1, the first connected output that is not the primary one"},
		{"DP-1 connected 1280x1024+0+0 (normal) 338mm x 270mm\n"
		 "eDP-1 connected primary 1920x1080+1280+0 (normal) 344mm x 194mm\n"
		 "HDMI-1 connected 1920x1080+0+1024 (normal) 527mm x 296mm\n",
		 "monitor:   1920x1080 at +0+1024",
		 "output:    HDMI-1, the last connected non-primary output, because the first (DP-1) sits at +0+0"},
	};
	for (auto &c : cases) {
		// The stub lives for one pass of the loop, so the text run and the JSON run read the same
		// listing.
		StubXrandr xrandr(c.listing);
		ProcessRun r = tool({"status"}, pen_at_3);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_NE(r.out.find(c.monitor), std::string::npos) << r.out;
		EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;

		ProcessRun json = tool({"status", "--json"}, pen_at_3);
		QJsonObject m = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["monitor"].toObject();
		EXPECT_TRUE(m["found"].toBool()) << json.out;
		// Both rows end at HDMI-1, which is why the name is written here and not kept in the
		// table.
		EXPECT_EQ(m["output"].toString().toStdString(), "HDMI-1");
	}
}

TEST(ToolGeometry, StatusWithoutAMonitorSaysWhyAndExits4)
{
	// Built before the table, because one row puts its path into PATH.
	PathWithoutXrandr no_xrandr;
	struct {
		const char *name;
		// Laid over pen_at_3, where the same key replaces the base value; a DISPLAY of "-" removes
		// the variable.
		Settings settings;
		const char *listing; // for a stub xrandr, or nullptr for the real one
		// Must follow "monitor:   none: " directly in the text output, and appear somewhere in the
		// JSON field problem.
		const char *why;
	} cases[] = {
		{"no DISPLAY", {{"DISPLAY", "-"}}, nullptr, "DISPLAY is not set"},
		{"a dead DISPLAY", {{"DISPLAY", ":97"}}, nullptr, "xrandr cannot list the outputs of DISPLAY=:97 (Can't open display :97)"},
		{"no xrandr", {{"DISPLAY", stub_display}, {"PATH", no_xrandr.path()}}, nullptr, "xrandr is not installed (the library asks it where the monitor lies; it comes in the package x11-xserver-utils)"},
		{"a single monitor", {{"DISPLAY", stub_display}}, "eDP-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 344mm x 194mm\n", "only the primary output (eDP-1) is connected"},
		{"a second output switched off", {{"DISPLAY", stub_display}}, "eDP-1 connected primary 1920x1080+0+0 (normal) 344mm x 194mm\n"
									      "HDMI-1 connected (normal left inverted right x axis y axis)\n",
		 "the output HDMI-1 is connected but shows no picture"},
		{"a line the library cannot read", {{"DISPLAY", stub_display}}, "eDP-1 connected primary 1920x1080+0+0 (normal) 344mm x 194mm\n"
										"x11-1 connected 1920x1080+1920+0 (normal) 527mm x 296mm\n",
		 "xrandr lists the output x11-1 at 1920x1080+1920+0, but the library stored no geometry from that line"},
	};
	for (auto &c : cases) {
		// Stays empty for rows without a listing, so no stub stands in for xrandr there. It is
		// made anew in each pass, so one row's listing cannot reach the next.
		std::unique_ptr<StubXrandr> stub;
		if (c.listing)
			stub = std::make_unique<StubXrandr>(c.listing);
		ProcessRun r = tool({"status"}, with(pen_at_3, c.settings));
		// Exit code 4 is how a script learns that the geometry is missing, whatever the cause.
		EXPECT_EQ(r.status, 4) << c.name << "\n"
				       << r.out << r.err;
		EXPECT_NE(r.out.find(std::string("monitor:   none: ") + c.why), std::string::npos) << c.name << "\n"
												   << r.out;
		// A missing monitor must not be printed as a rectangle of zeros, which would look like an
		// answer.
		EXPECT_EQ(r.out.find("0x0 at +0+0"), std::string::npos) << c.name;
		// Said once in the tool's words; what sh and xrandr said to the
		// library's pipelines stays with the library's hidden lines.
		EXPECT_EQ(lines_of(r.err, "pendisplay-tool: no monitor geometry: "), 1u) << c.name << "\n"
											 << r.err;
		EXPECT_EQ(lines_of(r.err, "sh: "), 0u) << c.name << "\n"
						       << r.err;
		EXPECT_EQ(lines_of(r.err, "Can't open display"), 0u) << c.name << "\n"
								     << r.err;

		ProcessRun json = tool({"status", "--json"}, with(pen_at_3, c.settings));
		EXPECT_EQ(json.status, 4) << c.name;
		QJsonObject m = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["monitor"].toObject();
		// The default of true makes a missing key fail the check; plain toBool() would turn it
		// into false and let it pass.
		EXPECT_FALSE(m["found"].toBool(true)) << c.name << json.out;
		EXPECT_NE(m["problem"].toString().toStdString().find(c.why), std::string::npos) << c.name;
	}
}

// --verbose shows the library's lines, and with them what its pipelines said.
TEST(ToolGeometry, VerboseShowsWhatXrandrToldTheLibrary)
{
	// The same dead display as in the table above, where this complaint must not show at all; with
	// --verbose it must show exactly twice.
	ProcessRun r = tool({"--verbose", "status"}, with(pen_at_3, {{"DISPLAY", ":97"}}));
	EXPECT_EQ(r.status, 4) << r.err;
	EXPECT_EQ(lines_of(r.err, "Can't open display :97"), 2u) << r.err;
}

// An X server slow to answer: the library's queries end at their limit with
// nothing, and the tool says so rather than blame a listing it got later.
TEST(ToolGeometry, ASlowXrandrIsSaidToTimeOut)
{
	// This listing holds a usable second monitor at +1920+0, so "none" can only come from the
	// delay.
	StubXrandr xrandr("eDP-1 connected primary 1920x1080+0+0 (normal) 344mm x 194mm\n"
			  "DUMMY1 connected 1920x1080+1920+0 (normal) 527mm x 296mm\n");
	// The delay must stay above the 5 s limit named in the message, or the query would succeed.
	xrandr.set_delay(6);
	const char *timed_out = "the monitor query timed out: xrandr did not answer within 5 s";

	ProcessRun status = tool({"status"}, with(pen_at_3, {{"DISPLAY", stub_display}}));
	EXPECT_EQ(status.status, 4) << status.out << status.err;
	EXPECT_NE(status.out.find(std::string("monitor:   none: ") + timed_out), std::string::npos) << status.out;

	// doctor waits for xrandr once, not once more for each of the library's queries.
	size_t before = xrandr.runs();
	ProcessRun doctor = tool({"doctor"}, with(pen_at_3, {{"DISPLAY", stub_display}}));
	// doctor answers with its own verdict, 1, where status gives 4 for the same missing geometry.
	EXPECT_EQ(doctor.status, 1) << doctor.out << doctor.err;
	EXPECT_NE(doctor.out.find(std::string("advice: no monitor geometry: ") + timed_out), std::string::npos)
		<< doctor.out;
	// After the timeout doctor does not go on to attach, since that would start the library's
	// queries and wait again.
	EXPECT_NE(doctor.out.find("library:       not asked to attach (the monitor query timed out)\n"),
		  std::string::npos)
		<< doctor.out;
	// The status run above already used this stub, so its calls are subtracted and the difference
	// is doctor's alone.
	EXPECT_EQ(xrandr.runs() - before, 1u);
}

TEST(ToolGeometry, WatchWarnsOnceAndDrawRefusesABlankPicture)
{
	// With only a primary output listed, the library has no monitor to map the pen onto.
	StubXrandr xrandr("eDP-1 connected primary 1920x1080+0+0 (normal) 344mm x 194mm\n");
	// The replayed recording supplies the pen events that let --count 20 end the run. For watch
	// the missing geometry is a warning, and the exit code stays 0.
	ProcessRun watch = tool({"watch", "--count", "20"}, replaying);
	EXPECT_EQ(watch.status, 0) << watch.err;
	EXPECT_EQ(lines_of(watch.err, "pendisplay-tool: warning: no monitor geometry: only the primary output (eDP-1)"), 1u)
		<< watch.err;

	TempDir dir;
	std::string png = dir.path() + "/word.png";
	// draw treats the same condition as an error, because its picture would be blank.
	ProcessRun draw = tool({"draw", "--out", png, "--idle-ms", "300"}, replaying);
	EXPECT_EQ(draw.status, 4) << draw.err;
	// Said before the watch, not after the user wrote a word for nothing.
	EXPECT_EQ(lines_of(draw.err, "draw: no monitor geometry: only the primary output (eDP-1)"), 1u) << draw.err;
	EXPECT_NE(draw.err.find(png + " not written"), std::string::npos) << draw.err;
	// The prompt to write must not appear, which shows that the refusal came first.
	EXPECT_EQ(draw.err.find("write on the pen display"), std::string::npos) << draw.err;
	EXPECT_EQ(draw.out, "") << "nothing watched";
	// A nonzero result from access() means that the file does not exist.
	EXPECT_NE(access(png.c_str(), F_OK), 0) << "no blank picture";
}

TEST(ToolGeometry, StatusOnARealXServer)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed");
	DummyX x;
	ASSERT_TRUE(x.running());
	// No second output has been placed yet, so the server shows DUMMY0 alone.
	ProcessRun alone = tool({"status"}, pen_at_3);
	EXPECT_EQ(alone.status, 4) << alone.out << alone.err;
	EXPECT_NE(alone.out.find("monitor:   none: only the primary output (DUMMY0) is connected"), std::string::npos)
		<< alone.out;

	// DUMMY1 is put at +0+0 on purpose: it is the first non-primary output, and its place there
	// makes the rule pass on to the last one, DUMMY2. This repeats the second row of the stubbed
	// table with a listing from a running server.
	ASSERT_TRUE(x.place(1, "1280x1024", 0, 0)) << x.listing();
	ASSERT_TRUE(x.place(2, "1920x1080", 1920, 1024)) << x.listing();
	ProcessRun two = tool({"status"}, pen_at_3);
	EXPECT_EQ(two.status, 0) << two.out << two.err;
	EXPECT_NE(two.out.find("monitor:   1920x1080 at +1920+1024"), std::string::npos) << two.out << x.listing();
	EXPECT_NE(
		two.out.find("output:    DUMMY2, the last connected non-primary output, because the first (DUMMY1) sits at +0+0"),
		std::string::npos)
		<< two.out;
}
