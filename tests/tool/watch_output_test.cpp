// What watch shows before the points, and how it ends when its reader goes away.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <sstream>

#include "test_pen.h"
#include "attached_pen.h"
#include "tool_run.h"

TEST(WatchOutput, NamesTheDeviceAndHowToStopFirst)
{
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun text = tool({"watch", "--count", "3"}, replaying);
	ASSERT_EQ(text.status, 0) << text.err;
	EXPECT_NE(text.err.find("pendisplay-tool: watching the pen display 2f52:6621 \"pendisplay test 2f52:6621\" at "
				"/dev/hidraw3; press Ctrl-C to stop\n"),
		  std::string::npos)
		<< text.err;
	// The column names come first, as a comment a reader of the points skips.
	EXPECT_EQ(text.out.rfind("#       ms      x      y pressure\n", 0), 0u) << text.out;
	EXPECT_EQ(point_lines(text.out).size(), 3u) << text.out;

	// With --json every line of standard output stays a JSON document.
	ProcessRun json = tool({"watch", "--count", "3", "--json"}, replaying);
	ASSERT_EQ(json.status, 0) << json.err;
	EXPECT_NE(json.err.find("press Ctrl-C to stop"), std::string::npos) << json.err;
	std::istringstream lines(json.out);
	int documents = 0;
	for (std::string line; std::getline(lines, line); documents++) {
		QJsonParseError error;
		QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
		EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
	}
	EXPECT_EQ(documents, 4) << "three points and the summary";
}
