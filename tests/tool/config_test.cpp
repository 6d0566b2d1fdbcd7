// pendisplay-tool config: the attached pen's profile listed, read, changed and reset through the real tool.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "dummy_x.h"
#include "requirement.h"
#include "temp_dir.h"
#include "test_pen.h"
#include "tool_run.h"

namespace {

// A pen on hidraw3 under the stub xrandr, whose library's choice is HDMI-1,
// with its profile in a folder of the test's own.
class ToolConfig : public testing::Test {
protected:
	TempDir home;
	StubXrandr xrandr{test_pen::desktop};
	std::string folder = home.path() + "/config/pendisplay";
	std::string file = folder + "/2f52:6621@HDMI-1.conf";
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"},
			{"DISPLAY", stub_display},
			{"XDG_CONFIG_HOME", home.path() + "/config"}};

	// Settings in more win over those in pen, since with() lets its second map replace the first
	// one's values.
	ProcessRun config(std::vector<std::string> args, const Settings &more = {})
	{
		args.insert(args.begin(), "config");
		return tool(args, with(pen, more));
	}
	// A file that cannot be opened reads as "", so a comparison with earlier contents also notices
	// a file that has vanished.
	std::string contents(const std::string &path) const
	{
		std::ifstream in(path);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}
	// A missing folder gives an empty list. Names come in whatever order readdir returns them, so
	// the tests compare with one name at most.
	std::vector<std::string> files() const
	{
		std::vector<std::string> names;
		if (DIR *d = opendir(folder.c_str())) {
			while (dirent *e = readdir(d))
				if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") // temporaries too
					names.push_back(e->d_name);
			closedir(d);
		}
		return names;
	}
};

} // namespace

TEST_F(ToolConfig, ListShowsEveryKeyAndTheFile)
{
	ProcessRun r = config({});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "profile: " + file +
				 " (no file yet)\n"
				 "monitor: HDMI-1 (no list of monitors)\n"
				 "output = the library's choice (default)\n"
				 "rotation = normal (default)\n"
				 "calibration = 1 0 0 0 1 0 (default)\n"
				 "pressure-curve = 0 0 1 1 (default)\n"
				 "pressure-range = 0 2047 (default)\n"
				 "tip-threshold = the pressure range's minimum (default)\n"
				 "proximity-timeout = the bridge's (100 ms) (default)\n");
	EXPECT_EQ(config({"list"}).out, r.out);
	EXPECT_TRUE(files().empty()) << "listing writes nothing";
}

TEST_F(ToolConfig, SetGetAndResetThroughTheFile)
{
	// The value comes as four arguments here and as one quoted argument for calibration below;
	// both forms must be stored as the same kind of space-separated line.
	ProcessRun set = config({"set", "pressure-curve", "0.25", "0", "0.75", "1"});
	ASSERT_EQ(set.status, 0) << set.err;
	EXPECT_EQ(set.out, file + ": pressure-curve = 0.25 0 0.75 1\n");
	ASSERT_EQ(config({"set", "calibration", "1.02 0 -0.01 0 0.98 0.005"}).status, 0);
	ASSERT_EQ(config({"set", "tip-threshold", "40"}).status, 0);
	EXPECT_EQ(config({"get", "pressure-curve"}).out, "0.25 0 0.75 1\n");
	EXPECT_EQ(config({"get", "calibration"}).out, "1.02 0 -0.01 0 0.98 0.005\n");
	EXPECT_EQ(config({"get", "rotation"}).out, "normal (default)\n");
	std::string text = contents(file);
	// The newlines on both sides make this match a complete line, so a longer key or value that
	// merely contains the text does not pass.
	EXPECT_NE(text.find("\npressure-curve = 0.25 0 0.75 1\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\ntip-threshold = 40\n"), std::string::npos) << text;

	// Written atomically: the file alone in a private folder, no temporary left.
	EXPECT_EQ(files(), std::vector<std::string>{"2f52:6621@HDMI-1.conf"});
	struct stat st;
	ASSERT_EQ(stat(folder.c_str(), &st), 0);
	// The mask drops the file type bits that st_mode also carries, leaving the permissions: 0700
	// lets in the owner alone.
	EXPECT_EQ(st.st_mode & 0777, 0700u);

	ProcessRun reset = config({"reset", "tip-threshold"});
	EXPECT_EQ(reset.status, 0) << reset.err;
	EXPECT_EQ(config({"get", "tip-threshold"}).out, "the pressure range's minimum (default)\n");
	EXPECT_EQ(config({"get", "pressure-curve"}).out, "0.25 0 0.75 1\n") << "the other keys stay";
	ASSERT_EQ(config({"reset"}).status, 0);
	EXPECT_EQ(config({"get", "pressure-curve"}).out, "0 0 1 1 (default)\n");
	// Key lines are the ones holding " = ", so a full reset may leave other text behind but no
	// setting. A removed file would pass too, as it reads as "".
	EXPECT_EQ(contents(file).find(" = "), std::string::npos) << contents(file);
}

// The user's comments, blank lines and order stay through set and reset;
// a key new to the file comes at its end.
TEST_F(ToolConfig, SetAndResetKeepTheUsersLines)
{
	ASSERT_EQ(mkdir((home.path() + "/config").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	std::ofstream(file) << "# my pen, turned on the desk\n\nrotation = right   # the cable left\ntip-threshold = 30\n";
	ASSERT_EQ(config({"set", "rotation", "left"}).status, 0);
	EXPECT_EQ(contents(file), "# my pen, turned on the desk\n\nrotation = left   # the cable left\ntip-threshold = 30\n");
	ASSERT_EQ(config({"set", "pressure-curve", "0.25", "0", "0.75", "1"}).status, 0);
	ASSERT_EQ(config({"reset", "tip-threshold"}).status, 0);
	EXPECT_EQ(contents(file), "# my pen, turned on the desk\n\nrotation = left   # the cable left\n"
				  "pressure-curve = 0.25 0 0.75 1\n");
	ASSERT_EQ(config({"reset"}).status, 0);
	EXPECT_EQ(contents(file), "# my pen, turned on the desk\n\n");
}

TEST_F(ToolConfig, OutputChoosesAnotherFile)
{
	ASSERT_EQ(config({"set", "rotation", "left", "--output", "DP-2"}).status, 0);
	EXPECT_EQ(config({"get", "rotation", "--output", "DP-2"}).out, "left\n");
	EXPECT_EQ(config({"get", "rotation"}).out, "normal (default)\n") << "the library's choice keeps its own";
	// Reading the rotation for HDMI-1 just above must not create a file for it, so DP-2's is the
	// only one.
	EXPECT_EQ(files(), std::vector<std::string>{"2f52:6621@DP-2.conf"});
}

// A refused value changes nothing and exits 2, as a bad argument does.
TEST_F(ToolConfig, ARefusedValueLeavesTheFileAsItWas)
{
	ASSERT_EQ(config({"set", "pressure-range", "20 1500"}).status, 0);
	std::string before = contents(file);
	struct {
		std::vector<std::string> args;
		const char *says;
	} cases[] = {
		{{"set", "rotation", "up"}, "rotation wants normal, left, inverted or right, not 'up'"},
		{{"set", "pressure-curve", "0", "0", "2", "1"}, "each from 0 to 1"},
		{{"set", "tip-threshold", "1500"}, "not below the pressure range's maximum 1500"},
		{{"set", "calibration", "1 1 0 1 1 0"}, "degenerate"},
		{{"set", "pressure-range", "500", "500"}, "0 <= MIN < MAX <= 65535, not '500 500'"},
		{{"set", "colour", "red"}, "unknown key 'colour'"},
		{{"get"}, "give one key: config get KEY"},
		{{"set", "rotation"}, "give a key and its value"},
		{{"frobnicate"}, "give list, get KEY, set KEY VALUE or reset [KEY], not 'frobnicate'"},
		{{"reset", "a", "b"}, "give one key or none"},
	};
	for (auto &c : cases) {
		ProcessRun r = config(c.args);
		EXPECT_EQ(r.status, 2) << c.says << "\n"
				       << r.err;
		EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
		EXPECT_EQ(contents(file), before) << c.says;
	}
	// The pen's own range: 2047 raw levels at most.
	ASSERT_EQ(config({"reset", "pressure-range"}).status, 0);
	ProcessRun high = config({"set", "tip-threshold", "5000"});
	EXPECT_EQ(high.status, 2);
	EXPECT_NE(high.err.find("tip threshold 5000 is not below the pen's pressure range 0..2047"), std::string::npos)
		<< high.err;
	ProcessRun above = config({"set", "pressure-range", "2047", "3000"});
	EXPECT_EQ(above.status, 2);
	EXPECT_NE(above.err.find("pressure-range 2047 3000 starts at or above the pen's maximum of 2047: the pen "
				 "would never touch"),
		  std::string::npos)
		<< above.err;
	EXPECT_EQ(files(), std::vector<std::string>{"2f52:6621@HDMI-1.conf"});
}

// A line the file does not take is named with its line, and a write keeps
// it as it is: it changes only the line of its key.
TEST_F(ToolConfig, ALineNotTakenIsNamedAndKeptThroughAWrite)
{
	ASSERT_EQ(mkdir((home.path() + "/config").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	std::ofstream(file) << "# mine\nrotation = right\ntip-treshold = 30\nproximity-timeout = 0\n";
	ProcessRun list = config({"list"});
	EXPECT_EQ(list.status, 0);
	EXPECT_NE(list.err.find(file + " line 3: unknown key 'tip-treshold'"), std::string::npos) << list.err;
	EXPECT_NE(list.out.find("rotation = right\n"), std::string::npos) << list.out;
	ProcessRun set = config({"set", "rotation", "left"});
	EXPECT_EQ(set.status, 0) << set.err;
	EXPECT_NE(set.err.find(file + " line 3: unknown key 'tip-treshold'"), std::string::npos) << set.err;
	EXPECT_EQ(contents(file), "# mine\nrotation = left\ntip-treshold = 30\nproximity-timeout = 0\n");
	ProcessRun reset = config({"reset", "rotation"});
	EXPECT_EQ(reset.status, 0) << reset.err;
	EXPECT_EQ(contents(file), "# mine\ntip-treshold = 30\nproximity-timeout = 0\n");
	// A reset of a key takes its line out though it was not taken.
	ASSERT_EQ(config({"reset", "proximity-timeout"}).status, 0);
	EXPECT_EQ(contents(file), "# mine\ntip-treshold = 30\n");
}

// A key given twice is a warning, as the manual has it: the later line
// holds, and it is the one a set changes.
TEST_F(ToolConfig, AKeyGivenTwiceIsAWarning)
{
	ASSERT_EQ(mkdir((home.path() + "/config").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	std::ofstream(file) << "rotation = left\nrotation = right\n";
	EXPECT_EQ(config({"get", "rotation"}).out, "right\n");
	for (std::vector<std::string> args : {std::vector<std::string>{"set", "tip-threshold", "30"}, {"set", "rotation", "inverted"}}) {
		ProcessRun set = config(args);
		EXPECT_EQ(set.status, 0) << set.err;
		EXPECT_NE(set.err.find(file + " line 2: rotation is set again (line 1 too); this line's value is taken"),
			  std::string::npos)
			<< set.err;
	}
	EXPECT_EQ(contents(file), "rotation = left\nrotation = inverted\ntip-threshold = 30\n");
}

// config reset replaces a file with lines that are not taken, says so and
// keeps it beside: NAME.broken, then NAME.broken.2, none written over.
TEST_F(ToolConfig, ResetReplacesABrokenFileAndKeepsACopy)
{
	ASSERT_EQ(mkdir((home.path() + "/config").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	const std::string first = "# mine\nrotation = right\ntip-treshold = 30\n", second = "rotation = up\n";
	std::ofstream(file) << first;
	ProcessRun reset = config({"reset"});
	EXPECT_EQ(reset.status, 0) << reset.err;
	EXPECT_NE(reset.err.find("config: " + file + " has lines that are not taken (above): it is kept as " + file +
				 ".broken and replaced by the defaults\n"),
		  std::string::npos)
		<< reset.err;
	EXPECT_EQ(reset.out, file + ": every key reset\n");
	EXPECT_EQ(contents(file + ".broken"), first);
	EXPECT_EQ(config({"get", "rotation"}).out, "normal (default)\n");
	EXPECT_EQ(contents(file).find(" = "), std::string::npos) << contents(file);

	// Reset again: nothing is broken, nothing more is kept.
	ASSERT_EQ(config({"reset"}).status, 0);
	std::ofstream(file) << second;
	ASSERT_EQ(config({"reset"}).status, 0);
	EXPECT_EQ(contents(file + ".broken"), first);
	EXPECT_EQ(contents(file + ".broken.2"), second);
	std::vector<std::string> all = files();
	std::sort(all.begin(), all.end());
	EXPECT_EQ(all, (std::vector<std::string>{"2f52:6621@HDMI-1.conf", "2f52:6621@HDMI-1.conf.broken",
						 "2f52:6621@HDMI-1.conf.broken.2"}));
}

// A file this user cannot read is named with the reason, once, and set
// leaves it alone; reset replaces it, keeping it beside.
TEST_F(ToolConfig, AnUnreadableFileSaysWhy)
{
	const unsigned nobody = 65534;
	ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
	ASSERT_EQ(mkdir((home.path() + "/config").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	ASSERT_EQ(chown((home.path() + "/config").c_str(), nobody, nobody), 0);
	ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
	std::ofstream(file) << "rotation = left\n";
	ASSERT_EQ(chmod(file.c_str(), 0600), 0);
	Settings as_nobody = with(pen, {{"HOME", home.path()}});
	ProcessRun set = tool_as(nobody, {"config", "set", "rotation", "right", "--output", "HDMI-1"}, as_nobody);
	EXPECT_EQ(set.status, 1) << set.err;
	EXPECT_EQ(lines_of(set.err, "config: cannot read " + file + ": Permission denied"), 1u) << set.err;
	EXPECT_EQ(set.err.find("not taken"), std::string::npos) << set.err;
	EXPECT_NE(set.err.find("config reset replaces it"), std::string::npos) << set.err;
	EXPECT_EQ(contents(file), "rotation = left\n");

	ProcessRun reset = tool_as(nobody, {"config", "reset", "--output", "HDMI-1"}, as_nobody);
	EXPECT_EQ(reset.status, 0) << reset.err;
	EXPECT_NE(reset.err.find(file + " cannot be read (above): it is kept as " + file + ".broken"), std::string::npos)
		<< reset.err;
	EXPECT_EQ(contents(file + ".broken"), "rotation = left\n");
	struct stat st;
	ASSERT_EQ(stat(file.c_str(), &st), 0);
	EXPECT_EQ(st.st_uid, nobody);
	EXPECT_EQ(tool_as(nobody, {"config", "get", "rotation", "--output", "HDMI-1"}, as_nobody).out, "normal (default)\n");
}

// A FIFO at the profile's path would block config's read for good: it is
// named and left alone, and so is a file too large for a profile.
TEST_F(ToolConfig, AFileThatIsNoProfileIsNamedAtOnce)
{
	ASSERT_EQ(mkdir((home.path() + "/config").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
	ProcessRun list = config({"list"});
	EXPECT_EQ(list.status, 0) << list.err;
	EXPECT_NE(list.err.find("config: cannot read " + file + ": it is a FIFO, not a regular file\n"), std::string::npos)
		<< list.err;
	ProcessRun doctor = tool({"doctor"}, pen);
	EXPECT_NE(doctor.out.find("  problem:     cannot read " + file + ": it is a FIFO, not a regular file\n"),
		  std::string::npos)
		<< doctor.out;
}

// The file's bytes reach the terminal escaped: a value, a problem and
// doctor's lines cannot clear the screen or retitle the window.
TEST_F(ToolConfig, ControlBytesFromTheFileAreEscaped)
{
	ASSERT_EQ(mkdir((home.path() + "/config").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	std::ofstream(file) << "output = \x1b[2JDP-1\x07\nrotation = \x1b]0;owned\x07\n";
	ProcessRun get = config({"get", "output"});
	EXPECT_EQ(get.out, "\\x1b[2JDP-1\\x07\n");
	ProcessRun list = config({"list"});
	EXPECT_NE(list.out.find("output = \\x1b[2JDP-1\\x07\n"), std::string::npos) << list.out;
	EXPECT_NE(list.err.find("line 2: rotation wants normal, left, inverted or right, not '\\x1b]0;owned\\x07'"),
		  std::string::npos)
		<< list.err;
	ProcessRun doctor = tool({"doctor"}, pen);
	EXPECT_NE(doctor.out.find("  key:         output = \\x1b[2JDP-1\\x07\n"), std::string::npos) << doctor.out;
	for (const ProcessRun *r : {&get, &list, &doctor})
		EXPECT_EQ((r->out + r->err).find_first_of("\x1b\x07"), std::string::npos) << r->out << r->err;
}

// A save that fails (a folder this user cannot write in) says why and
// leaves no temporary file behind.
TEST_F(ToolConfig, AFailedSaveLeavesNothingBehind)
{
	const unsigned nobody = 65534;
	ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
	ASSERT_EQ(mkdir((home.path() + "/config").c_str(), 0755), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
	std::ofstream(file) << "rotation = left\n";
	ProcessRun set = tool_as(nobody, {"config", "set", "rotation", "right", "--output", "HDMI-1"}, pen);
	EXPECT_EQ(set.status, 1) << set.err;
	EXPECT_NE(set.err.find("config: cannot write in " + folder + ": Permission denied\n"), std::string::npos) << set.err;
	EXPECT_EQ(files(), std::vector<std::string>{"2f52:6621@HDMI-1.conf"});
	EXPECT_EQ(contents(file), "rotation = left\n");
}

// doctor shows the profile a bridge without --output would apply: its
// path, the keys that differ from their defaults, each problem with its line.
TEST_F(ToolConfig, DoctorShowsTheProfileInForce)
{
	ProcessRun none = tool({"doctor"}, pen);
	EXPECT_NE(none.out.find("profile:       " + file + " (no file: the defaults)\n"), std::string::npos) << none.out;

	ASSERT_EQ(config({"set", "pressure-range", "30 1800"}).status, 0);
	// Appended by hand, since 'config set' would refuse this value. The line number 4 expected
	// below relies on the tool having written exactly three lines before it.
	std::ofstream(file, std::ios::app) << "rotation = up\n";
	ProcessRun text = tool({"doctor"}, pen);
	// A bad line does not spoil the rest: the pressure range is still listed as in force, followed
	// by the problem.
	EXPECT_NE(text.out.find("profile:       " + file + "\n  key:         pressure-range = 30 1800\n"
							   "  problem:     line 4: rotation wants normal, left, inverted or right, not 'up'"),
		  std::string::npos)
		<< text.out;

	ProcessRun json = tool({"doctor", "--json"}, pen);
	QJsonParseError error;
	QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
	ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
	QJsonObject profile = o["profile"].toObject();
	EXPECT_EQ(profile["path"].toString().toStdString(), file);
	EXPECT_TRUE(profile["exists"].toBool());
	EXPECT_EQ(profile["keys"].toObject()["pressure-range"].toString().toStdString(), "30 1800");
	// The rejected rotation must show up among the problems only, not as a key.
	EXPECT_EQ(profile["keys"].toObject().size(), 1);
	QJsonArray problems = profile["problems"].toArray();
	ASSERT_EQ(problems.size(), 1) << json.out;
	EXPECT_EQ(problems[0].toObject()["line"].toInt(), 4);
}

// With the pen unplugged a user can still look at its profile: the first
// model the library takes, or the one --model names, said on standard
// error; a change needs the pen (its range checks the value).
TEST(ToolConfigWithoutPen, ListAndGetShowAModelsProfileAndSaySo)
{
	TempDir home;
	StubXrandr xrandr(test_pen::desktop);
	std::string folder = home.path() + "/pendisplay";
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	std::ofstream(folder + "/2f52:6621@HDMI-1.conf") << "rotation = left\n";
	std::ofstream(folder + "/05af:0061@HDMI-1.conf") << "rotation = right\n";
	const std::string first = "config: no pen display is attached; this is the profile of a 2f52:6621 pen, the first "
				  "model the library takes (--model VID:PID for another)\n",
			  asked = "config: no pen display is attached; this is the profile of a 05af:0061 pen (--model)\n";
	const struct {
		std::vector<std::string> args;
		int status;
		std::string out, err;
	} cases[] = {
		{{"get", "rotation"}, 0, "left\n", first},
		{{"get", "rotation", "--model", "05af:0061"}, 0, "right\n", asked},
		{{"get", "pressure-range"}, 0, "0 and the pen's maximum (default)\n", first},
		{{"get", "rotation", "--model", "1234:5678"}, 2, "", "config: --model 1234:5678 is not a pen display the library takes (2f52:6621 or 05af:0061)\n"},
		{{"get", "rotation", "--model", "2f52"}, 2, "", "config: --model wants VID:PID in hex, as lsusb shows them, not '2f52'\n"},
		{{"set", "rotation", "left", "--model", "2f52:6621"}, 2, "", "config: --model is for list and get; set and reset change the attached pen's profile\n"},
	};
	for (auto &c : cases) {
		std::vector<std::string> args = c.args;
		args.insert(args.begin(), "config");
		ProcessRun r = tool(args, {{"DISPLAY", stub_display}, {"XDG_CONFIG_HOME", home.path()}});
		EXPECT_EQ(r.status, c.status) << args[2] << "\n"
					      << r.err;
		EXPECT_EQ(r.out, c.out) << args[2];
		EXPECT_EQ(r.err, c.err) << args[2];
	}
	ProcessRun list = tool({"config", "list"}, {{"DISPLAY", stub_display}, {"XDG_CONFIG_HOME", home.path()}});
	EXPECT_EQ(list.status, 0) << list.err;
	EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "profile: " + folder + "/2f52:6621@HDMI-1.conf");
	// A change needs the pen.
	ProcessRun set = tool({"config", "set", "rotation", "right"}, {{"DISPLAY", stub_display}, {"XDG_CONFIG_HOME", home.path()}});
	EXPECT_EQ(set.status, 3) << set.out << set.err;
}

// Without DISPLAY no output is named for the pen, and a file named
// "unnamed" is one that a bridge on the desktop does not read: config says
// so, names the pen's profiles, and writes nothing.
TEST(ToolConfigWithoutDisplay, NamesNoFileWithoutAnOutput)
{
	TempDir home;
	std::string folder = home.path() + "/pendisplay";
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	std::ofstream(folder + "/2f52:6621@HDMI-1.conf") << "rotation = left\n";
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"DISPLAY", "-"}, {"XDG_CONFIG_HOME", home.path()}};
	for (std::vector<std::string> args : {std::vector<std::string>{"config", "set", "rotation", "right"}, {"config", "list"}}) {
		ProcessRun r = tool(args, pen);
		EXPECT_EQ(r.status, 4) << r.out << r.err;
		EXPECT_NE(r.err.find("config: no output is named for the pen (DISPLAY is not set, so xrandr cannot reach an X "
				     "server): give --output NAME, the output the bridge maps the pen onto; the pen's profiles: "
				     "2f52:6621@HDMI-1.conf\n"),
			  std::string::npos)
			<< r.err;
	}
	std::vector<std::string> names;
	if (DIR *d = opendir(folder.c_str())) {
		while (dirent *e = readdir(d))
			names.push_back(e->d_name);
		closedir(d);
	}
	EXPECT_EQ(names.size(), 3u) << "nothing written";
	// --output names it; RandR cannot be asked whether a new one exists.
	ProcessRun get = tool({"config", "get", "rotation", "--output", "HDMI-1"}, pen);
	EXPECT_EQ(get.status, 0) << get.err;
	EXPECT_EQ(get.out, "left\n");
	EXPECT_EQ(get.err, "");
	ProcessRun other = tool({"config", "set", "rotation", "right", "--output", "DP-7"}, pen);
	EXPECT_EQ(other.status, 0) << other.err;
	EXPECT_NE(other.err.find("config: --output DP-7: no profile for it yet, and RandR cannot be asked whether there is "
				 "such an output (no X display)"),
		  std::string::npos)
		<< other.err;
}

// --output for an output RandR does not list is taken (a profile made
// ready for a monitor not plugged in), with a warning.
TEST(ToolConfigOnX, AnOutputRandRDoesNotListIsSaidSo)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	ASSERT_TRUE(x.place(1, "1920x1080", 1920, 0));
	TempDir home;
	Settings pen = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"DISPLAY", x.display()}, {"XDG_CONFIG_HOME", home.path()}};
	ProcessRun missing = tool({"config", "set", "rotation", "left", "--output", "DP-7"}, pen);
	EXPECT_EQ(missing.status, 0) << missing.err;
	EXPECT_NE(missing.err.find("config: --output DP-7: there is no output DP-7 (RandR lists DUMMY0, DUMMY1, "),
		  std::string::npos)
		<< missing.err;
	EXPECT_NE(missing.err.find("); its profile is written all the same, for when it is connected\n"), std::string::npos)
		<< missing.err;
	EXPECT_EQ(missing.out, home.path() + "/pendisplay/2f52:6621@DP-7.conf: rotation = left\n");
	ProcessRun listed = tool({"config", "set", "rotation", "left", "--output", "DUMMY1"}, pen);
	EXPECT_EQ(listed.status, 0) << listed.err;
	EXPECT_EQ(listed.err, "");
	ProcessRun own = tool({"config", "get", "rotation"}, pen);
	EXPECT_EQ(own.out, "left\n") << "DUMMY1 is the library's choice";
}
