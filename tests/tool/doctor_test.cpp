// pendisplay-tool doctor: the nodes, the rule, the display, advice for each problem, and its verdict.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "attached_pen.h"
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
