// pendisplay-tool under a real headless sway: doctor's session and output, and the bridge's session, output and mapping.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "sway_bed.h"
#include "test_pen.h"
#include "tool_run.h"

namespace {

// The library's monitor is HDMI-1 1920x1080+1920+0 (test_pen::desktop), as
// Xwayland would list sway's second output.
const char side_by_side[] = "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
			    "output HEADLESS-2 resolution 1920x1080 position 1920 0\n"
			    "xwayland disable\n";
// Scale 2 halves the size in sway's layout: 1920x1080 becomes 960x540 at the same position. No
// output then equals the library's 1920x1080+1920+0, which forces the choice by overlap.
const char second_scaled[] = "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
			     "output HEADLESS-2 resolution 1920x1080 position 1920 0 scale 2\n"
			     "xwayland disable\n";

using sway_bed::Sway;

// The bridge in a /dev of its own without uinput: it goes as far as the
// device, whether or not this machine has one, and says all it chose.
ProcessRun bridge_without_uinput(const std::vector<std::string> &args, const Settings &settings)
{
	// Making the mounts private first keeps the empty /dev inside this namespace, so the machine's
	// own /dev stays as it is. /dev/null is made again because programs expect it. exec puts the
	// tool in the shell's place, so the exit code seen by the test is the tool's.
	std::string script = "mount --make-rprivate / && mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 && exec " +
			     std::string(PENDISPLAY_TOOL) + " bridge --screen 3840x1080 --once 3";
	// The arguments join the shell line unquoted, so they must hold no spaces or shell characters;
	// names such as HEADLESS-1 meet that.
	for (const std::string &a : args)
		script += " " + a;
	SpawnOptions options;
	// Later settings win: DISPLAY is first removed from the replaying set, then the row's session
	// is laid on top.
	options.settings = with(with(replaying, {{"DISPLAY", "-"}}), settings);
	options.preload = PENDISPLAY_VIRTUAL_LIBRARY;
	// unshare -m gives the child its own mount table, which the script needs before it covers
	// /dev.
	return SpawnedProcess("/usr/bin/unshare", {"-m", "sh", "-c", script}, options).finish();
}

} // namespace

TEST(SwayDoctor, SaysTheSessionAndTheOutputThePenMapsOnto)
{
	Sway sway(side_by_side);
	REQUIRE_OR_FAIL(sway.up(), "a headless sway: " << sway.log());
	// Two sources must agree here: the stub tells the library where its monitor lies, and sway
	// reports its own outputs. The names differ, HDMI-1 and HEADLESS-2, so the match rests on the
	// rectangle.
	StubXrandr xrandr(test_pen::desktop);
	Settings pen = with(sway.login_environment(), {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"DISPLAY", stub_display}});
	ProcessRun r = tool({"doctor"}, pen);
	// No bridge runs here: the verdict is no, whatever the compositor says.
	EXPECT_EQ(r.status, 1) << r.out << r.err;
	EXPECT_NE(r.out.find("session:       Wayland session (sway)\n  compositor:  the bridge maps the tablet onto sway "
			     "output HEADLESS-2 1920x1080+1920+0, the library's monitor\n"),
		  std::string::npos)
		<< r.out;

	ProcessRun json = tool({"doctor", "--json"}, pen);
	QJsonParseError error;
	QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
	// Checked before the fields, because a failed parse gives an empty object whose lookups would
	// fail with less telling messages.
	ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
	EXPECT_EQ(o["session"].toObject()["type"].toString().toStdString(), "wayland");
	EXPECT_EQ(o["session"].toObject()["desktop"].toString().toStdString(), "sway");
	QJsonObject output = o["compositor_output"].toObject();
	EXPECT_EQ(output["name"].toString().toStdString(), "HEADLESS-2") << json.out;
	EXPECT_EQ(output["x"].toInt(), 1920);
	EXPECT_TRUE(output["matches_library"].toBool());

	// Under X11 the session says so, and no compositor is asked.
	ProcessRun x11 = tool({"doctor", "--json"}, with(pen, {{"XDG_SESSION_TYPE", "x11"}}));
	// Only the session type was replaced, so the desktop is still sway and the words become "X11
	// session (sway)".
	o = QJsonDocument::fromJson(QByteArray::fromStdString(x11.out)).object();
	EXPECT_EQ(o["session"].toObject()["words"].toString().toStdString(), "X11 session (sway)") << x11.out;
	EXPECT_TRUE(o["compositor_output"].isNull()) << x11.out;
}

TEST(SwayBridge, SaysTheSessionAndMapsOntoSwaysOutput)
{
	// Two compositors run side by side and differ only in the scale of HEADLESS-2; each row picks
	// one through its login environment.
	Sway sway(side_by_side), scaled(second_scaled);
	REQUIRE_OR_FAIL(sway.up(), "a headless sway: " << sway.log());
	REQUIRE_OR_FAIL(scaled.up(), "a headless sway: " << scaled.log());
	// Tried once up front, so a machine that forbids mount namespaces is reported by name and not
	// as a failure of every row.
	REQUIRE_OR_FAIL(system("unshare -m true 2>/dev/null") == 0, "cannot make a mount namespace here");
	StubXrandr xrandr(test_pen::desktop);
	// The socket is that of the running sway, but the desktop name is another, so the row shows
	// that the bridge goes by the name it is given.
	Settings unknown = {{"WAYLAND_DISPLAY", sway.wayland_display()}, {"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "Hyprland"}};
	// status is 1 where the bridge gets as far as opening /dev/uinput, which this /dev lacks, and
	// 4 where it refuses the output name before that.
	struct Row {
		const char *what;
		std::vector<std::string> args;
		Settings session;
		int status;
		std::vector<std::string> said;
	} rows[] = {
		{"the output at the library's rectangle",
		 {},
		 sway.login_environment(),
		 1,
		 {"bridge: Wayland session (sway)\n", "bridge: sway output HEADLESS-2 1920x1080+1920+0, the library's monitor\n",
		  "bridge: cannot open /dev/uinput"}},
		{"--output names sway's output",
		 {"--output", "HEADLESS-1"},
		 sway.login_environment(),
		 1,
		 {"bridge: sway output HEADLESS-1 1920x1080+0+0, chosen by --output\n"}},
		{"--output naming no output of sway's",
		 {"--output", "HDMI-1"},
		 sway.login_environment(),
		 4,
		 {"bridge: --output HDMI-1: sway has no output HDMI-1 (it lists HEADLESS-1, HEADLESS-2)\n"}},
		{"a scaled output disagrees with the library's rectangle",
		 {},
		 scaled.login_environment(),
		 1,
		 {"bridge: sway output HEADLESS-2 960x540+1920+0 (scale 2); the library's monitor 1920x1080+1920+0 is no "
		  "output of sway's, and this one overlaps it most\n"}},
		{"an unknown compositor",
		 {},
		 unknown,
		 1,
		 {"bridge: Wayland session (an unknown compositor: XDG_CURRENT_DESKTOP=Hyprland)\n",
		  "bridge: the compositor maps the tablet by its own rule; the tablet spans the whole desktop as under X\n"}},
	};
	for (const Row &r : rows) {
		ProcessRun run = bridge_without_uinput(r.args, r.session);
		EXPECT_EQ(run.status, r.status) << r.what << "\n"
						<< run.err;
		// Each line is searched for by itself, so extra output and the order of the lines do not
		// matter.
		for (const std::string &line : r.said)
			EXPECT_NE(run.err.find(line), std::string::npos) << r.what << ": " << line << "\n"
									 << run.err;
	}
}
