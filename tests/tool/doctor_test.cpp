// pendisplay-tool doctor: the nodes, the rule, the display, advice for each problem, and its verdict.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "attached_pen.h"
#include "dummy_x.h"
#include "login1_bed.h"
#include "profile/profile.h"
#include "requirement.h"
#include "stand_in_bridge.h"
#include "temp_dir.h"
#include "tool_run.h"

// The pen is there and opens, but nothing feeds it to other programs: no
// bridge runs (and this host has no /dev/uinput), so doctor says no.
TEST(ToolDoctor, APenWithoutItsBridgeIsNotUsable)
{
	StubXrandr xrandr(test_pen::desktop);
	// The tool reads these from its environment: node 3 makes the virtual pen appear as
	// /dev/hidraw3, the path the checks below look for.
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"DISPLAY", stub_display}};
	ProcessRun r = tool({"doctor"}, pen);
	EXPECT_EQ(r.status, 1) << r.out << r.err;
	EXPECT_NE(r.out.find("  /dev/hidraw3  2f52:6621"), std::string::npos) << r.out;
	// Both lines are sought as one string, so this also checks that they stand next to each other
	// and in this order.
	EXPECT_NE(r.out.find("    pen display: yes\n    open:        yes\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("udev rule:     "), std::string::npos);
	EXPECT_NE(r.out.find("  output:      HDMI-1 connected 1920x1080+1920+0"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("  chosen:      HDMI-1, the first connected output that is not the primary one"),
		  std::string::npos);
	EXPECT_NE(r.out.find("  bridge:      maps onto HDMI-1, the library's choice; 'bridge --output NAME' maps onto "
			     "another\n"),
		  std::string::npos)
		<< r.out;
	// The library's monitor must agree with the RandR line above: 1920x1080+1920+0 is width x
	// height, then the x and y offset, printed here as 1920x1080 at +1920+0.
	EXPECT_NE(r.out.find("library:       attached /dev/hidraw3\nmonitor:       1920x1080 at +1920+0\n"),
		  std::string::npos)
		<< r.out;
	// The search stops at the bracket because the reason inside it depends on the runtime folder,
	// as the rows of SaysWhatRunsTheBridgeAndWhatStartsIt show.
	EXPECT_NE(r.out.find("advice: no bridge runs ("), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("the pen display is NOT usable\n"), std::string::npos) << r.out;

	ProcessRun json = tool({"doctor", "--json"}, pen);
	EXPECT_EQ(json.status, 1);
	QJsonParseError error;
	QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
	// Text that does not parse gives an empty object, and the lookups below would then report
	// missing keys instead of the real cause, so the test stops here and prints the output.
	ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
	// The default given to toBool is the wrong answer on purpose: a missing key reads as true and
	// fails the check, where a plain toBool() would read it as false and pass.
	EXPECT_FALSE(o["usable"].toBool(true));
	EXPECT_FALSE(o["bridge"].toObject()["running"].toBool(true)) << json.out;
	EXPECT_EQ(o["attached"].toString().toStdString(), "/dev/hidraw3");
	EXPECT_EQ(o["chosen_output"].toString().toStdString(), "HDMI-1");
	EXPECT_EQ(o["bridge_output"].toString().toStdString(), "HDMI-1");
	// The host may have hidraw nodes of its own, so the loop skips the others. Without this flag a
	// list lacking the virtual pen would check nothing and still pass.
	bool listed = false;
	for (const QJsonValue &n : o["nodes"].toArray()) {
		QJsonObject node = n.toObject();
		if (node["node"].toString() != "/dev/hidraw3")
			continue;
		listed = true;
		EXPECT_EQ(node["id"].toString().toStdString(), "2f52:6621");
		EXPECT_TRUE(node["accepted"].toBool());
		EXPECT_EQ(node["open"].toString().toStdString(), "ok");
		EXPECT_TRUE(node["holders"].isArray());
	}
	EXPECT_TRUE(listed) << json.out;
}

// The logind session the bridge follows, switched away and back by the
// login1 stand-in; and no session where there is no system bus.
TEST(ToolDoctor, SaysWhetherTheSessionIsTheSeatsActiveOne)
{
	// Appending a character gives an id that differs from the own one whatever that is: "3"
	// becomes "30".
	std::string own = own_session_id(), other = own + "0";
	Login1Bed login1({own, other});
	ASSERT_TRUE(login1.ready()) << login1.log();
	StubXrandr xrandr(test_pen::desktop);
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"DISPLAY", stub_display}, {"XDG_SESSION_ID", own}};
	// Each row first makes `activate` the seat's active session. The tool's own session stays the
	// same in both, so only the active flag and the wording change.
	struct Row {
		std::string activate;
		std::string line;
		bool active;
	} rows[] = {
		{other, "session " + own + ", not the seat's active one: the bridge leaves the pen to the active session",
		 false},
		{own, "session " + own + ", the seat's active one: the bridge feeds the pen to it", true},
	};
	for (const Row &r : rows) {
		ASSERT_TRUE(login1.activate(r.activate)) << login1.log();
		ProcessRun text = tool({"doctor"}, pen);
		// The newlines on both sides make this match the whole line, so extra words after the
		// expected text would fail.
		EXPECT_NE(text.out.find("\n  logind:      " + r.line + "\n"), std::string::npos) << text.out << text.err;
		ProcessRun json = tool({"doctor", "--json"}, pen);
		QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["logind"].toObject();
		EXPECT_EQ(o["session"].toString().toStdString(), own) << json.out;
		// The default is the opposite of what the row expects, so a missing key fails in both
		// rows.
		EXPECT_EQ(o["active"].toBool(!r.active), r.active) << json.out;
	}

	// No socket is at this path, so the connection to the system bus fails. XDG_SESSION_ID is
	// still set, which shows that the missing bus alone is enough for doctor to report no session.
	pen["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/system_bus_socket";
	ProcessRun text = tool({"doctor"}, pen);
	// The text between this piece and the next is the bus's own error message, so the line is
	// checked in two parts around it.
	EXPECT_NE(text.out.find("\n  logind:      no session (no system bus: "), std::string::npos) << text.out;
	EXPECT_NE(text.out.find("); the bridge does not hand the pen over on a user switch\n"), std::string::npos)
		<< text.out;
	ProcessRun json = tool({"doctor", "--json"}, pen);
	QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
	// This has to come before the lookup below: `o` is not const, and its operator[] inserts a
	// null for a missing key, so isNull() alone would pass even if doctor left the key out.
	EXPECT_TRUE(o.contains("logind")) << json.out;
	EXPECT_TRUE(o["logind"].isNull()) << json.out;
}

TEST(ToolDoctor, EachProblemGetsItsAdvice)
{
	// In "another device" a node is present but its id is not a pen display's, and it gets the
	// same advice as no node at all. In "one monitor" the pen is fine, but the sole connected
	// output is the primary one, so the library has none to choose.
	struct {
		const char *name;
		Settings settings;
		const char *listing;
		const char *advice;
	} cases[] = {
		{"no pen", {{"DISPLAY", stub_display}}, test_pen::desktop, "advice: no pen display among the hidraw nodes"},
		{"another device", {{"PENDISPLAY_VIRTUAL_NODE", "2"}, {"PENDISPLAY_VIRTUAL_ID", "046d:c077"}, {"DISPLAY", stub_display}}, test_pen::desktop, "advice: no pen display among the hidraw nodes"},
		{"one monitor", {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"DISPLAY", stub_display}}, "eDP-1 connected primary 1920x1080+0+0 (normal) 344mm x 194mm\n", "advice: no monitor geometry: only the primary output (eDP-1) is connected"},
	};
	for (auto &c : cases) {
		StubXrandr xrandr(c.listing);
		ProcessRun r = tool({"doctor"}, c.settings);
		EXPECT_EQ(r.status, 1) << c.name << "\n"
				       << r.out;
		// Status and verdict are the same in all the rows, so the advice is what ties the failure
		// to its cause.
		EXPECT_NE(r.out.find(c.advice), std::string::npos) << c.name << "\n"
								   << r.out;
		EXPECT_NE(r.out.find("the pen display is NOT usable\n"), std::string::npos) << c.name;

		ProcessRun json = tool({"doctor", "--json"}, c.settings);
		QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
		EXPECT_FALSE(o["usable"].toBool(true)) << c.name << json.out;
		// A lower bound, since one run can have several problems at once, for example no monitor
		// and no bridge.
		EXPECT_GE(o["advice"].toArray().size(), 1) << c.name;
	}
}

// The profile's `output` moves the bridge onto another output than the
// library's: doctor names the one the bridge uses, as the bridge chooses
// it, and says when the profile's is not there.
TEST(ToolDoctor, NamesTheProfilesOutputAsTheBridgeUsesIt)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed");
	DummyX x;
	ASSERT_TRUE(x.running());
	// DUMMY1 becomes the first connected output that is not the primary one, hence the library's
	// choice. DUMMY2 starts where it ends, at 1920 + 1920 = 3840, and is the other output a
	// profile can name.
	ASSERT_TRUE(x.place(1, "1920x1080", 1920, 0)) << x.listing();
	ASSERT_TRUE(x.place(2, "1280x1024", 3840, 0)) << x.listing();
	TempDir config;
	ASSERT_EQ(mkdir((config.path() + "/pendisplay").c_str(), 0700), 0);
	// The file is named after the output the library chooses, not the one the profile asks for, so
	// a profile that moves the bridge to DUMMY2 is still read from DUMMY1's file.
	const std::string file =
		config.path() + "/pendisplay/" + profile::file_name_for(test_pen::vendor, test_pen::product, "DUMMY1");
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"XDG_CONFIG_HOME", config.path()}};
	// The rows cover an output that exists, one that does not, where the bridge falls back to the
	// library's choice with the reason given, and an empty profile, which changes nothing.
	struct Row {
		const char *profile;
		std::string line, json;
	} rows[] = {
		{"output = DUMMY2\n", "  bridge:      maps onto DUMMY2, the profile's output;", "DUMMY2"},
		{"output = DP-7\n",
		 "  bridge:      maps onto DUMMY1, the library's choice, since the profile's output DP-7 cannot take the "
		 "pen: there is no output DP-7 (RandR lists DUMMY0, ",
		 "DUMMY1"},
		{"", "  bridge:      maps onto DUMMY1, the library's choice;", "DUMMY1"},
	};
	for (const Row &r : rows) {
		write_file(file, r.profile);
		ProcessRun text = tool({"doctor"}, pen);
		EXPECT_NE(text.out.find(r.line), std::string::npos) << r.profile << text.out << text.err;
		ProcessRun json = tool({"doctor", "--json"}, pen);
		QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
		EXPECT_EQ(o["bridge_output"].toString().toStdString(), r.json) << r.profile << json.out;
		// The profile moves bridge_output only; the library's own choice stays DUMMY1 in each row.
		EXPECT_EQ(o["chosen_output"].toString().toStdString(), "DUMMY1") << r.profile << json.out;
	}
}

namespace {

// Creates the missing folders above the file too: for ".../config/autostart/x.desktop" it makes
// ".../config/autostart". The path needs a '/' and no single quote, since it is quoted for the
// shell. A failed ASSERT returns from this helper only, and the calling test goes on.
void make_file(const std::string &path, const std::string &text)
{
	std::string folder = path.substr(0, path.rfind('/'));
	ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
	write_file(path, text);
}

bool uinput_writable()
{
	// Opening the node creates no input device, so the probe leaves nothing behind. It asks for
	// write access, the same thing doctor reports on its uinput line.
	int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	close(fd);
	return true;
}

} // namespace

// What runs the pen for every program and what starts it, in doctor's
// words and JSON: a bridge asked over its socket, the user unit's link,
// the autostart entry with the user's override.
TEST(ToolDoctor, SaysWhatRunsTheBridgeAndWhatStartsIt)
{
	StubXrandr xrandr(test_pen::desktop);
	const std::string entry = "[Desktop Entry]\nType=Application\nExec=pendisplay-tool bridge\n";
	const std::string pid = std::to_string(getpid());
	// The unit's link is an empty plain file here: its name in the .wants folder is enough for
	// doctor to call the unit enabled. Where the user and the system both have an autostart entry
	// of the same name, the user's decides, even when it is hidden and starts nothing.
	struct Row {
		const char *name;
		bool runtime_ours, bridge;
		std::vector<std::pair<std::string, std::string>> files; // under the test's folder
		std::string state, text, advice;
		bool starts;
		std::string autostart; // the entry that decides, under the test's folder
	} rows[] = {
		{"runtime folder open to others", false, false, {}, "unknown", "bridge runs:   no: XDG_RUNTIME_DIR ", "advice: no bridge runs (XDG_RUNTIME_DIR ", false, ""},
		{"nothing", true, false, {}, "none", "bridge runs:   no: no bridge listens in ", "'systemctl --user enable --now pendisplay-bridge.service' starts it now and at each login.", false, ""},
		{"a bridge", true, true, {}, "running", "bridge runs:   yes, process " + pid + " at ", "advice: nothing starts the bridge at the next login: 'systemctl --user enable pendisplay-bridge.service'.", false, ""},
		{"the unit's link", true, false, {{"config/systemd/user/graphical-session.target.wants/pendisplay-bridge.service", ""}}, "none", "  unit:        pendisplay-bridge.service enabled\n", "'systemctl --user start pendisplay-bridge.service' starts it", true, ""},
		{"the system's autostart", true, false, {{"system/autostart/pendisplay-bridge-autostart.desktop", entry}}, "none", "at login:      the bridge starts\n", "advice: no bridge runs (", true, "system/autostart/pendisplay-bridge-autostart.desktop"},
		{"hidden by the user", true, false, {{"system/autostart/pendisplay-bridge-autostart.desktop", entry}, {"config/autostart/pendisplay-bridge-autostart.desktop", entry + "Hidden=true\n"}}, "none", "(Hidden=true: it starts nothing)", "advice: no bridge runs (", false, "config/autostart/pendisplay-bridge-autostart.desktop"},
		{"a profile line not taken", true, true, {{"config/pendisplay/2f52:6621@HDMI-1.conf", "tip-treshold = 30\n"}}, "running", "  problem:     line 1: unknown key 'tip-treshold'", "has 1 problem(s), first: unknown key 'tip-treshold'; mend that line, or 'pendisplay-tool config reset' to go back to the defaults.", false, ""},
		{"hidden by the system", true, false, {{"system/autostart/pendisplay-bridge-autostart.desktop", entry + "Hidden=true\n"}}, "none", "at login:      nothing starts the bridge\n", "advice: no bridge runs (", false, "system/autostart/pendisplay-bridge-autostart.desktop"},
	};
	// Hosts differ in whether /dev/uinput can be written, so the expected status, text and JSON
	// below are derived from this instead of being fixed.
	bool uinput = uinput_writable();
	for (const Row &r : rows) {
		TempDir dir;
		std::string runtime = dir.path() + "/runtime";
		ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
		// Unlike the mode given to mkdir, chmod's is not cut by the umask, so 0755 stays open to
		// others even under a umask of 077. That is what makes doctor answer "unknown" instead of
		// "none".
		chmod(runtime.c_str(), r.runtime_ours ? 0700 : 0755);
		ASSERT_EQ(mkdir((runtime + "/pendisplay").c_str(), 0700), 0);
		for (const auto &[file, text] : r.files)
			make_file(dir.path() + "/" + file, text);
		// Declared after `dir`, so it is destroyed first: the bridge ends before its folder's
		// owner does, and the next row starts without one.
		std::unique_ptr<StandInBridge> bridge;
		if (r.bridge) {
			bridge = std::make_unique<StandInBridge>(runtime + "/pendisplay/bridge-243:3");
			ASSERT_TRUE(bridge->listening()) << r.name;
		}
		// All the folders doctor reads point into this row's own, so bridges, units and profiles
		// of the user running the test cannot change the result.
		Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"},
				{"DISPLAY", stub_display},
				{"XDG_RUNTIME_DIR", runtime},
				{"XDG_CONFIG_HOME", dir.path() + "/config"},
				{"XDG_CONFIG_DIRS", dir.path() + "/system"}};
		ProcessRun text = tool({"doctor"}, pen);
		// Just the row "a bridge" can be usable, and only with a writable uinput. It still gets
		// advice about the next login, so advice alone does not make the verdict no. The row with
		// the bad profile line has a bridge too, but its problem makes doctor exit with 1.
		bool usable = r.bridge && uinput && r.files.empty();
		EXPECT_EQ(text.status, usable ? 0 : 1) << r.name << "\n"
						       << text.out << text.err;
		EXPECT_NE(text.out.find(r.text), std::string::npos) << r.name << "\n"
								    << text.out;
		EXPECT_NE(text.out.find(r.advice), std::string::npos) << r.name << "\n"
								      << text.out;
		EXPECT_NE(text.out.find(uinput ? "uinput:        writable\n" : "uinput:        not writable: /dev/uinput: "), std::string::npos) << r.name << "\n"
																		 << text.out;

		ProcessRun json = tool({"doctor", "--json"}, pen);
		QJsonParseError error;
		QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
		ASSERT_EQ(error.error, QJsonParseError::NoError) << r.name << json.out;
		QJsonObject b = o["bridge"].toObject(), login = o["login_start"].toObject();
		EXPECT_EQ(b["state"].toString().toStdString(), r.state) << r.name << json.out;
		EXPECT_EQ(b["running"].toBool(), r.bridge) << r.name;
		// Without a bridge the number must read as 0, which is also what toInt() gives for a null
		// or absent pid.
		EXPECT_EQ(b["pid"].toInt(), r.bridge ? getpid() : 0) << r.name << json.out;
		EXPECT_EQ(o["uinput"].toObject()["writable"].toBool(), uinput) << r.name;
		EXPECT_EQ(login["starts"].toBool(), r.starts) << r.name << json.out;
		// An empty path means no entry decides. The hidden entries are still named here, although
		// `starts` is false for them.
		EXPECT_EQ(login["autostart"].toString().toStdString(), r.autostart.empty() ? "" : dir.path() + "/" + r.autostart)
			<< r.name << json.out;
		EXPECT_EQ(o["usable"].toBool(), usable) << r.name << json.out;
	}
}
