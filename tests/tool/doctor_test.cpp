// pendisplay-tool doctor: the nodes, the rule, the display, advice for each problem, and its verdict.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "attached_pen.h"
#include "dummy_x.h"
#include "login1_bed.h"
#include "profile/profile.h"
#include "requirement.h"
#include "temp_dir.h"
#include "tool_run.h"

TEST(ToolDoctor, AUsablePen)
{
	StubXrandr xrandr(test_pen::desktop);
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"DISPLAY", stub_display}};
	ProcessRun r = tool({"doctor"}, pen);
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("  /dev/hidraw3  2f52:6621"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("    pen display: yes\n    open:        yes\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("udev rule:     "), std::string::npos);
	EXPECT_NE(r.out.find("  output:      HDMI-1 connected 1920x1080+1920+0"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("  chosen:      HDMI-1, the first connected output that is not the primary one"),
		  std::string::npos);
	EXPECT_NE(r.out.find("  bridge:      maps onto HDMI-1, the library's choice; 'bridge --output NAME' maps onto "
			     "another\n"),
		  std::string::npos)
		<< r.out;
	EXPECT_NE(r.out.find("library:       attached /dev/hidraw3\nmonitor:       1920x1080 at +1920+0\n"),
		  std::string::npos)
		<< r.out;
	EXPECT_NE(r.out.find("the pen display is usable\n"), std::string::npos);

	ProcessRun json = tool({"doctor", "--json"}, pen);
	EXPECT_EQ(json.status, 0);
	QJsonParseError error;
	QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
	ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
	EXPECT_TRUE(o["usable"].toBool());
	EXPECT_EQ(o["attached"].toString().toStdString(), "/dev/hidraw3");
	EXPECT_EQ(o["chosen_output"].toString().toStdString(), "HDMI-1");
	EXPECT_EQ(o["bridge_output"].toString().toStdString(), "HDMI-1");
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
	std::string own = own_session_id(), other = own + "0";
	Login1Bed login1({own, other});
	ASSERT_TRUE(login1.ready()) << login1.log();
	StubXrandr xrandr(test_pen::desktop);
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"DISPLAY", stub_display}, {"XDG_SESSION_ID", own}};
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
		EXPECT_NE(text.out.find("\n  logind:      " + r.line + "\n"), std::string::npos) << text.out << text.err;
		ProcessRun json = tool({"doctor", "--json"}, pen);
		QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["logind"].toObject();
		EXPECT_EQ(o["session"].toString().toStdString(), own) << json.out;
		EXPECT_EQ(o["active"].toBool(!r.active), r.active) << json.out;
	}

	pen["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/system_bus_socket";
	ProcessRun text = tool({"doctor"}, pen);
	EXPECT_NE(text.out.find("\n  logind:      no session (no system bus: "), std::string::npos) << text.out;
	EXPECT_NE(text.out.find("); the bridge does not hand the pen over on a user switch\n"), std::string::npos)
		<< text.out;
	ProcessRun json = tool({"doctor", "--json"}, pen);
	QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
	EXPECT_TRUE(o.contains("logind")) << json.out;
	EXPECT_TRUE(o["logind"].isNull()) << json.out;
}

TEST(ToolDoctor, EachProblemGetsItsAdvice)
{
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
		EXPECT_NE(r.out.find(c.advice), std::string::npos) << c.name << "\n"
								   << r.out;
		EXPECT_NE(r.out.find("the pen display is NOT usable\n"), std::string::npos) << c.name;

		ProcessRun json = tool({"doctor", "--json"}, c.settings);
		QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
		EXPECT_FALSE(o["usable"].toBool(true)) << c.name << json.out;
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
	ASSERT_TRUE(x.place(1, "1920x1080", 1920, 0)) << x.listing();
	ASSERT_TRUE(x.place(2, "1280x1024", 3840, 0)) << x.listing();
	TempDir config;
	ASSERT_EQ(mkdir((config.path() + "/pendisplay").c_str(), 0700), 0);
	const std::string file =
		config.path() + "/pendisplay/" + profile::file_name_for(test_pen::vendor, test_pen::product, "DUMMY1");
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"XDG_CONFIG_HOME", config.path()}};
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
		EXPECT_EQ(o["chosen_output"].toString().toStdString(), "DUMMY1") << r.profile << json.out;
	}
}
