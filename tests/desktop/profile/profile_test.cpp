// The pen's profile file: its keys read line by line, the problems named with their lines, the atomic write.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "process_run.h"
#include "file_calls.h"
#include "output_capture.h"
#include "profile/profile.h"
#include "requirement.h"
#include "temp_dir.h"

using namespace profile;

namespace {

// Empties the list first, so that one vector can serve several parses and a count is of this text
// alone.
Profile parsed(const std::string &text, std::vector<Problem> &problems)
{
	problems.clear();
	return parse(text, problems);
}

std::string listing(const std::vector<Problem> &problems)
{
	std::string text;
	for (const Problem &p : problems)
		text += std::to_string(p.line) + ": " + p.text + "\n";
	return text;
}

// Names starting with a dot are listed too, so a temporary file left behind shows up. readdir
// gives no fixed order: sort the result before comparing it with more than one name. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> files_in(const std::string &dir)
{
	std::vector<std::string> names;
	if (DIR *d = opendir(dir.c_str())) {
		while (dirent *e = readdir(d))
			if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
				names.push_back(e->d_name);
		closedir(d);
	}
	return names;
}

// f() in a child, its text written to report, so that a call that blocks,
// grows without end or changes the process (its user, its limits) fails
// its case only: "exit 0", then f's text.
std::string in_child(const std::function<std::string()> &f, const std::string &report)
{
	// The child works on a copy of the memory: what f changes in captured variables is lost to the
	// test, and only the report file and the exit status come back.
	pid_t pid = fork();
	if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
		// 1 << 30 bytes is 1 GiB of address space, so a read without end runs into a failed
		// allocation instead of filling the machine. The sanitizers reserve far more address space
		// than that for themselves, hence the condition around it.
		rlimit memory = {1 << 30, 1 << 30};
		setrlimit(RLIMIT_AS, &memory);
#endif
		try {
			write_file(report, f());
		} catch (const std::exception &e) {
			// A failed allocation under the limit arrives here as an exception, and is told in the
			// report in place of f's text.
			write_file(report, std::string("threw ") + e.what() + "\n");
		}
		// _exit skips the exit handlers and the output buffers copied from the parent, and keeps
		// the child from going on into the rest of the test, whose checks would then run twice.
		_exit(0);
	}
	// The status is read as negative for a child that did not end, below 128 as its exit code, and
	// from 128 up as a signal: 139 gives "signal 11".
	int status = wait_for_exit(pid);
	std::string end = status < 0 ? "hung" : status < 128 ? "exit " + std::to_string(status)
							     : "signal " + std::to_string(status - 128);
	return end + "\n" + read_file(report);
}

// load() in a child: whether the defaults came and each problem.
std::string load_in_child(const std::string &path, const std::string &report)
{
	// Comparing with a fresh Profile tells whether anything was taken from the file, and the
	// problems follow, so a caller checks the outcome as a single string.
	return in_child(
		[&] {
			std::vector<Problem> problems;
			Profile p = load(path, problems);
			return std::string(p == Profile() ? "defaults\n" : "not the defaults\n") + listing(problems);
		},
		report);
}

// The calls recorded, the folder's path left out and the temporary file
// named TEMP.
std::vector<std::string> recorded(const std::string &dir)
{
	// Recording ends here, so each call of recorded() needs a file_calls::record() before the next
	// save it looks at.
	std::vector<std::string> calls = file_calls::stop();
	std::string temporary;
	// The temporary file's random name is learnt from the mkostemp that succeeded. A colon marks a
	// failed call, so files saved while recording need paths without one, such as p.conf.
	for (const std::string &c : calls)
		if (c.rfind("mkostemp ", 0) == 0 && c.find(':') == std::string::npos)
			temporary = c.substr(9);
	for (std::string &c : calls) {
		// This replacement has to come before the folder is cut out, because temporary is a full
		// path and would no longer match afterwards. The test for empty matters too: an empty
		// string is found in any text, and the loop would not end.
		for (size_t at; !temporary.empty() && (at = c.find(temporary)) != std::string::npos;)
			c.replace(at, temporary.size(), "TEMP");
		// What is left of a path starts at the test's folder, as in "/pendisplay/p.conf", so the
		// expected lists can be written out in full.
		for (size_t at; (at = c.find(dir)) != std::string::npos;)
			c.erase(at, dir.size());
	}
	return calls;
}

// A locale whose decimal mark is a comma, built by localedef into a
// folder of the test's own (LOCPATH), and put back as it was at the end.
class DecimalCommaLocale {
public:
	// Failure is not reported here but through set(), which stays false unless the locale was
	// taken and its decimal mark really is a comma.
	explicit DecimalCommaLocale(const std::string &folder)
	{
		// localedef's own exit status is not looked at: only a command that could not be run at
		// all stops here, and setlocale below decides whether the locale is usable.
		std::string command = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
		if (mkdir(folder.c_str(), 0700) != 0 || system(command.c_str()) == -1)
			return;
		// The C library looks for locales in LOCPATH when setlocale is called, so this has to be
		// set first.
		setenv("LOCPATH", folder.c_str(), 1);
		// With a null locale setlocale only asks. The answer is copied into a string because the
		// next setlocale may overwrite it.
		was_ = setlocale(LC_ALL, nullptr);
		set_ = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && strcmp(localeconv()->decimal_point, ",") == 0;
	}
	// was_ is empty when the constructor gave up early; the locale was not changed then, and there
	// is nothing to put back.
	~DecimalCommaLocale()
	{
		if (!was_.empty())
			setlocale(LC_ALL, was_.c_str());
		unsetenv("LOCPATH");
	}
	bool set() const { return set_; }

private:
	std::string was_;
	bool set_ = false;
};

} // namespace

// The text mixes the spellings a line may have: no spaces around the equals sign, leading spaces,
// a comment after the value, a blank line, a CR LF end, and a last line without its newline.
TEST(ProfileParse, EveryKeyReadsItsValue)
{
	std::vector<Problem> problems;
	Profile p = parsed("# a pen on the left monitor\n"
			   "output = DP-2\n"
			   "  rotation=left   # turned\n"
			   "calibration = 1.01 0 -0.005 0.002 0.99 0.25e-2\n"
			   "pressure-curve = 0.25 0 0.75 1\n"
			   "\n"
			   "pressure-range = 40 1800\r\n"
			   "tip-threshold = 60\n"
			   "proximity-timeout = 250",
			   problems);
	EXPECT_TRUE(problems.empty()) << listing(problems);
	// The whole profile is compared, not just the fields set, so a line that spilled into another
	// key's field would show. The 0.25e-2 of the text is 0.0025 here.
	Profile want;
	want.output = "DP-2";
	want.rotation = Rotation::left;
	want.calibration = {1.01, 0, -0.005, 0.002, 0.99, 0.0025};
	want.curve = {0.25, 0, 0.75, 1};
	want.pressure_min = 40;
	want.pressure_max = 1800;
	want.tip_threshold = 60;
	want.proximity_timeout_ms = 250;
	EXPECT_EQ(p, want);
}

// A bad line keeps its key's default and is named with its line; the other
// lines still count.
TEST(ProfileParse, ABadLineIsNamedAndKeepsTheDefault)
{
	// Each text holds a single bad line, and line is where it stands, counted from 1 with blank
	// lines included. The degenerate calibration is 1 1 0 1 1 0: its determinant is 1*1 - 1*1 = 0,
	// so it squeezes the whole area onto a line.
	struct {
		const char *text;
		int line;
		const char *problem; // part of the problem's text
	} cases[] = {
		{"rotation = sideways", 1, "rotation wants normal, left, inverted or right, not 'sideways'"},
		{"\n\ncalibration = 1 0 0 0 1", 3, "calibration wants six numbers"},
		{"calibration = 1 0 0 2 0 0 0", 1, "calibration wants six numbers"},
		{"calibration = 1 1 0 1 1 0", 1, "degenerate"},
		{"calibration = 11 0 0 0 1 0", 1, "beyond -10..10"},
		{"calibration = nan 0 0 0 1 0", 1, "calibration wants six numbers"},
		{"calibration = 1,5 0 0 0 1 0", 1, "calibration wants six numbers"},
		{"pressure-curve = 0 0 1.5 1", 1, "each from 0 to 1, not '0 0 1.5 1'"},
		{"pressure-curve = 0 -0.1 1 1", 1, "each from 0 to 1"},
		{"pressure-curve = 0 0 1", 1, "pressure-curve wants four numbers"},
		{"pressure-range = 900 100", 1, "0 <= MIN < MAX <= 65535, not '900 100'"},
		{"pressure-range = 500 500", 1, "0 <= MIN < MAX <= 65535, not '500 500'"},
		{"pressure-range = 0 70000", 1, "0 <= MIN < MAX <= 65535"},
		{"pressure-range = -5 100", 1, "0 <= MIN < MAX <= 65535"},
		{"tip-threshold = 70000", 1, "tip-threshold wants a whole number from 0 to 65535, not '70000'"},
		{"tip-threshold = 5.5", 1, "tip-threshold wants a whole number"},
		{"proximity-timeout = 0", 1, "proximity-timeout wants a whole number from 1 to 60000"},
		{"output = DP-1 HDMI-1", 1, "output wants one output name"},
		{"output =", 1, "output wants one output name"},
		{"# fine\nrotation left", 2, "'rotation left' is not 'key = value'"},
		{"pressure = 3", 1, "unknown key 'pressure'"},
	};
	for (auto &c : cases) {
		std::vector<Problem> problems;
		// A good line follows each bad one. Its 300 has to arrive in the profile, which proves
		// that reading went on after the problem.
		std::string text = std::string(c.text) + "\nproximity-timeout = 300\n";
		Profile p = parsed(text, problems);
		ASSERT_EQ(problems.size(), 1u) << c.text << "\n"
					       << listing(problems);
		EXPECT_EQ(problems[0].line, c.line) << c.text;
		EXPECT_NE(problems[0].text.find(c.problem), std::string::npos) << c.text << "\n"
									       << problems[0].text;
		Profile want;
		want.proximity_timeout_ms = 300;
		EXPECT_EQ(p, want) << "only the bad line is left out: " << c.text;
	}
}

TEST(ProfileParse, ThresholdAtOrAboveTheRangeIsRefusedInEitherOrder)
{
	// The two keys can only be judged together, and it is the threshold that gives way whichever
	// comes first. A touch needs a raw pressure above the threshold, so 2047 under a maximum of
	// 2047 could not be reached.
	for (const char *text : {"tip-threshold = 2047\npressure-range = 0 2047\n",
				 "pressure-range = 0 2047\ntip-threshold = 2047\n"}) {
		std::vector<Problem> problems;
		Profile p = parsed(text, problems);
		ASSERT_EQ(problems.size(), 1u) << text << listing(problems);
		int line = std::string(text).find("tip") == 0 ? 1 : 2;
		EXPECT_EQ(problems[0].line, line) << text;
		EXPECT_NE(problems[0].text.find("tip-threshold 2047 is not below the pressure range's maximum 2047"),
			  std::string::npos)
			<< problems[0].text;
		EXPECT_EQ(p.tip_threshold, -1) << "the threshold keeps its default";
		EXPECT_EQ(p.pressure_max, 2047) << "the range stays";
	}
	std::vector<Problem> problems;
	// One below the maximum is the highest threshold taken: the single level 2047 still touches.
	EXPECT_EQ(parsed("pressure-range = 0 2047\ntip-threshold = 2046\n", problems).tip_threshold, 2046);
	EXPECT_TRUE(problems.empty());
}

TEST(ProfileParse, AKeySetTwiceTakesTheLaterLineAndSaysSo)
{
	std::vector<Problem> problems;
	Profile p = parsed("rotation = left\nrotation = right\n", problems);
	EXPECT_EQ(p.rotation, Rotation::right);
	ASSERT_EQ(problems.size(), 1u);
	// The problem is counted at the later line, and its text points back to the earlier one.
	EXPECT_EQ(problems[0].line, 2);
	EXPECT_NE(problems[0].text.find("line 1"), std::string::npos) << problems[0].text;
}

TEST(ProfileFormat, FormatThenParseGivesTheSameProfile)
{
	Profile p;
	p.output = "HDMI-A-1";
	p.rotation = Rotation::inverted;
	// Numbers with many digits and a very small one: the writing must keep enough digits for the
	// same doubles to come back, since the profiles are compared exactly.
	p.calibration = {0.9876543210123, -0.001, 0.05, 1e-7, 1.0123, -0.02};
	p.curve = {0.1, 0.2, 0.3, 0.4};
	p.pressure_min = 12;
	p.pressure_max = 1900;
	p.tip_threshold = 30;
	p.proximity_timeout_ms = 80;
	// The two extremes: a profile with nothing to write, and one with each key away from its
	// default.
	for (const Profile &each : {Profile(), p}) {
		std::vector<Problem> problems;
		std::string text = format(each);
		EXPECT_EQ(parse(text, problems), each) << text;
		EXPECT_TRUE(problems.empty()) << listing(problems);
	}
	// Keys at their defaults stay out of the file.
	EXPECT_EQ(format(Profile()).find(" = "), std::string::npos) << format(Profile());
}

// A save edits the lines of the keys that change and nothing else: the
// user's comments, blank lines, spelling and order stay.
TEST(ProfileFormat, AnEditChangesOnlyTheLinesOfTheKeysThatChange)
{
	// Builds a profile from the defaults with only the named changes. The lambdas capture nothing,
	// which is what lets them be passed as plain function pointers.
	auto with = [](void (*change)(Profile &)) {
		Profile p;
		change(p);
		return p;
	};
	// Each p must be the full profile that the edited text stands for, not only the key being
	// changed, because the edit also drops lines whose key is at its default in p. With a key
	// given twice, the later line is the one in force, so changing it is enough; going back to the
	// default takes out both, or the earlier line would come into force again.
	const struct {
		const char *name;
		const char *before;
		Profile p;
		const char *after;
	} cases[] = {
		{"a value in place, its comment kept", "# my pen\n\n  rotation=left   # turned\n# the curve\npressure-curve = 0.1 0 0.9 1\n",
		 with([](Profile &p) { p.rotation = Rotation::right; p.curve = {0.1, 0, 0.9, 1}; }),
		 "# my pen\n\n  rotation=right   # turned\n# the curve\npressure-curve = 0.1 0 0.9 1\n"},
		{"a new key appended", "# my pen\nrotation = left\n", with([](Profile &p) { p.rotation = Rotation::left; p.tip_threshold = 40; }),
		 "# my pen\nrotation = left\ntip-threshold = 40\n"},
		{"appended after a last line without its newline", "rotation = left",
		 with([](Profile &p) { p.rotation = Rotation::left; p.tip_threshold = 40; }), "rotation = left\ntip-threshold = 40\n"},
		{"a key back at its default leaves", "# a\nrotation = left # turned\n# b\ntip-threshold = 40\n",
		 with([](Profile &p) { p.tip_threshold = 40; }), "# a\n# b\ntip-threshold = 40\n"},
		{"a key given twice: the later line", "rotation = left\n# again\nrotation = right\n",
		 with([](Profile &p) { p.rotation = Rotation::inverted; }), "rotation = left\n# again\nrotation = inverted\n"},
		{"a key given twice back at its default: both leave", "rotation = left\ntip-threshold = 4\nrotation = right\n",
		 with([](Profile &p) { p.tip_threshold = 4; }), "tip-threshold = 4\n"},
		{"a line not taken of that key is the one edited", "rotation = sideways\n",
		 with([](Profile &p) { p.rotation = Rotation::left; }), "rotation = left\n"},
		{"an empty value filled", "rotation =\n", with([](Profile &p) { p.rotation = Rotation::left; }), "rotation = left\n"},
		{"lines not taken of other keys stay", "tip-treshold = 30\nno equals here\n",
		 with([](Profile &p) { p.rotation = Rotation::left; }), "tip-treshold = 30\nno equals here\nrotation = left\n"},
		{"line ends kept", "rotation = left\r\npressure-range = 10 1000\r\n",
		 with([](Profile &p) { p.rotation = Rotation::right; p.pressure_min = 10; p.pressure_max = 1000; }),
		 "rotation = right\r\npressure-range = 10 1000\r\n"},
		{"a value spelled otherwise but the same is left", "calibration = 1.0 0 0 0 1.00 0 # mine\nrotation = normal\n",
		 with([](Profile &) {}), "calibration = 1.0 0 0 0 1.00 0 # mine\nrotation = normal\n"},
		{"a commented key is no key", "# rotation = left\n", with([](Profile &p) { p.rotation = Rotation::left; }),
		 "# rotation = left\nrotation = left\n"},
	};
	for (auto &c : cases) {
		EXPECT_EQ(edit(c.before, c.p), c.after) << c.name;
		std::vector<Problem> problems;
		Profile back = parse(edit(c.before, c.p), problems);
		// The edited text must read back as the profile it was edited for. The problems are not
		// checked here, because a doubled or misspelled key that the edit leaves in place is still
		// reported.
		EXPECT_EQ(back, c.p) << c.name;
	}
	// A reset takes the key's lines out, one that was not taken too.
	EXPECT_EQ(edit("rotation = sideways\n# kept\nrotation = up\n", Profile(), {"rotation"}), "# kept\n");
	// "sideways" was never taken, so the file already reads as the defaults and the edit sees no
	// difference. Only naming the key in the third argument removes such a line.
	EXPECT_EQ(edit("rotation = sideways\n", Profile()), "rotation = sideways\n") << "not without the reset";
	// A new file is the format's.
	Profile p;
	p.rotation = Rotation::left;
	// An edit of an empty text gives the bare line, while format() puts it after the text that it
	// writes for the defaults as well.
	EXPECT_EQ(edit("", p), "rotation = left\n");
	EXPECT_EQ(format(p), format(Profile()) + "rotation = left\n");
}

// Saved over a file written by hand, only the lines that change change.
TEST(ProfileFile, SaveKeepsTheUsersLines)
{
	TempDir dir;
	std::string path = dir.path() + "/pendisplay/2f52:6621@HDMI-1.conf";
	std::string error;
	ASSERT_TRUE(make_folders(dir.path() + "/pendisplay", error)) << error;
	write_file(path, "# the pen on the left\n\nrotation = left # turned\n");
	std::vector<Problem> problems;
	Profile p = load(path, problems);
	// The profile was loaded from the file, so the curve is the only difference and its line is
	// appended; the rotation line keeps its spelling and its comment.
	p.curve = {0.2, 0, 0.8, 1};
	ASSERT_TRUE(save(path, p, error)) << error;
	EXPECT_EQ(read_file(path), "# the pen on the left\n\nrotation = left # turned\npressure-curve = 0.2 0 0.8 1\n");
	// Back at its default the key's line goes, along with the comment on that line. The comment
	// and the blank line above it belong to no key and stay.
	p.rotation = Rotation::normal;
	ASSERT_TRUE(save(path, p, error)) << error;
	EXPECT_EQ(read_file(path), "# the pen on the left\n\npressure-curve = 0.2 0 0.8 1\n");
}

TEST(ProfileKeys, GetSetAndResetCheckAsTheFileDoes)
{
	Profile p;
	std::string error, value;
	// The order is part of the check, not only the names.
	EXPECT_EQ(keys(), (std::vector<std::string>{"output", "rotation", "calibration", "pressure-curve",
						    "pressure-range", "tip-threshold", "proximity-timeout"}));
	ASSERT_TRUE(set(p, "pressure-range", "10 1000", error)) << error;
	ASSERT_TRUE(get(p, "pressure-range", value));
	EXPECT_EQ(value, "10 1000");
	// The range just set ends at 1000, and a touch has to be above the threshold, so 1000 is
	// refused and 999 below is taken.
	EXPECT_FALSE(set(p, "tip-threshold", "1000", error));
	EXPECT_NE(error.find("never touch"), std::string::npos) << error;
	ASSERT_TRUE(set(p, "tip-threshold", "999", error)) << error;
	// A range that the threshold no longer fits under is refused, and the
	// profile is left as it was.
	Profile before = p;
	// The threshold of 999 is already in the profile, so a range ending at 500 would put it out of
	// reach. The check works from either key.
	EXPECT_FALSE(set(p, "pressure-range", "0 500", error));
	EXPECT_EQ(p, before);
	EXPECT_FALSE(set(p, "rotation", "up", error));
	EXPECT_NE(error.find("rotation wants normal, left, inverted or right"), std::string::npos) << error;
	EXPECT_FALSE(set(p, "colour", "red", error));
	EXPECT_EQ(error, "unknown key 'colour'");
	EXPECT_FALSE(get(p, "colour", value));
	EXPECT_FALSE(is_default(p, "tip-threshold"));
	EXPECT_TRUE(reset(p, "tip-threshold"));
	EXPECT_TRUE(is_default(p, "tip-threshold"));
	EXPECT_TRUE(reset(p, "pressure-range"));
	// With both keys reset nothing differs from a new profile, so the refused calls above left no
	// trace either.
	EXPECT_EQ(p, Profile());
	EXPECT_FALSE(reset(p, "colour"));
}

TEST(ProfilePath, OneFilePerPenAndOutputUnderTheConfigFolder)
{
	// An empty or relative XDG_CONFIG_HOME counts as not set, and the folder falls back to .config
	// under HOME.
	struct {
		std::map<std::string, std::string> env;
		const char *folder;
	} cases[] = {
		{{{"XDG_CONFIG_HOME", "/tmp/cfg"}, {"HOME", "/home/ann"}}, "/tmp/cfg/pendisplay"},
		{{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/ann"}}, "/home/ann/.config/pendisplay"},
		{{{"XDG_CONFIG_HOME", "relative/cfg"}, {"HOME", "/home/ann"}}, "/home/ann/.config/pendisplay"},
	};
	for (auto &c : cases) {
		for (auto &[name, value] : c.env)
			setenv(name.c_str(), value.c_str(), 1);
		EXPECT_EQ(folder(), c.folder);
	}
	setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
	// Vendor and product are written as four hex digits each, so 0x6e becomes 006e.
	EXPECT_EQ(path_for(0x256c, 0x6e, "HDMI-1"), "/tmp/cfg/pendisplay/256c:006e@HDMI-1.conf");
	EXPECT_EQ(file_name_for(0x2f52, 0x6621, ""), "2f52:6621@unnamed.conf");
	// An output's name must not lead out of the folder or make a hidden file: the slashes become
	// underscores and so does the leading dot, while the second dot stays, which turns "../x/y"
	// into "_._x_y".
	EXPECT_EQ(file_name_for(0x2f52, 0x6621, "../x/y"), "2f52:6621@_._x_y.conf");
	// Each character is replaced singly, so the space and the bracket before "built" give two
	// underscores.
	EXPECT_EQ(file_name_for(0x2f52, 0x6621, "eDP-1 (built in)"), "2f52:6621@eDP-1__built_in_.conf");
}

TEST(ProfileFile, AMissingFileIsTheDefaultsWithoutAProblem)
{
	TempDir dir;
	std::vector<Problem> problems;
	EXPECT_EQ(load(dir.path() + "/none.conf", problems), Profile());
	EXPECT_TRUE(problems.empty()) << listing(problems);
	// A folder where the file should be cannot be read: that is named.
	EXPECT_EQ(load(dir.path(), problems), Profile());
	EXPECT_EQ(problems.size(), 1u);
}

// Only a regular file of a profile's size is read, opened without waiting:
// a FIFO would block the read (and the bridge's reload) for good, a device
// or a huge file would fill the memory and the terminal.
TEST(ProfileFile, OnlyARegularFileOfAProfilesSizeIsRead)
{
	TempDir dir;
	std::string fifo = dir.path() + "/fifo.conf", zero = dir.path() + "/zero.conf", folder = dir.path() + "/folder.conf",
		    big = dir.path() + "/big.conf", last = dir.path() + "/last.conf";
	// These four stand for what a profile's path may lead to by mistake. Each is loaded in a
	// child, where a read that blocks or never ends fails its own case and not the whole run.
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	std::string line = "# a comment of a profile, and another\n";
	std::string text = "rotation = left\n";
	// Adds whole lines while they still fit. From 16 bytes, in steps of 38, the text reaches
	// 262140 of the 262144 allowed; the one line more that goes into big makes it 262178.
	while (text.size() + line.size() <= max_file_size)
		text += line;
	write_file(last, text);
	text += line;
	write_file(big, text);
	// The link's report names its target as well, so the user can see which file is meant.
	const struct {
		std::string path, report;
	} cases[] = {
		{fifo, "0: cannot read " + fifo + ": it is a FIFO, not a regular file"},
		{zero, "0: cannot read " + zero + " (a link to /dev/zero): it is a character device, not a regular file"},
		{folder, "0: cannot read " + folder + ": it is a folder, not a regular file"},
		{big, "0: cannot read " + big + ": it has " + std::to_string(text.size()) +
			      " bytes, more than the 262144 (256 KiB) a profile may hold"},
	};
	for (auto &c : cases)
		EXPECT_EQ(load_in_child(c.path, dir.path() + "/report"), "exit 0\ndefaults\n" + c.report + "\n") << c.path;
	// At the limit it is read.
	EXPECT_EQ(load_in_child(last, dir.path() + "/report"), "exit 0\nnot the defaults\n");
}

// A file of junk is named by its first lines, not line by line to the end.
TEST(ProfileParse, ManyLinesNotTakenAreNamedByTheFirstTwenty)
{
	std::string text = "rotation = left\n";
	for (int i = 0; i < 1000; i++)
		text += "junk\n";
	std::vector<Problem> problems;
	EXPECT_EQ(parsed(text, problems).rotation, Rotation::left);
	ASSERT_EQ(problems.size(), 21u) << listing(problems);
	EXPECT_EQ(problems[19].line, 21);
	EXPECT_EQ(problems[20].line, 0);
	EXPECT_EQ(problems[20].text, "980 more lines with problems (only the first 20 are named)");
}

// Bytes from the file reach a terminal only escaped: control bytes and
// bytes that are not UTF-8 are written \xHH, UTF-8 text stays as it is.
TEST(ProfileParse, ControlBytesFromTheFileAreEscapedInProblems)
{
	// C2 9B is valid UTF-8 but encodes a control character that some terminals obey, so it is
	// escaped, while C3 A9, a letter, stays. Two literals are split in the middle because a hex
	// escape takes in every hex digit that follows: \x9b would swallow the 31, and \x08 the e of
	// "equals".
	const struct {
		const char *line, *problem;
	} cases[] = {
		{"rotation = \x1b[2Jleft", "rotation wants normal, left, inverted or right, not '\\x1b[2Jleft'"},
		{"\x1b]0;owned\x07 = 1", "unknown key '\\x1b]0;owned\\x07'"},
		{"colour\x7f = red", "unknown key 'colour\\x7f'"},
		{"rotation = \xff\xfe", "not '\\xff\\xfe'"},
		{"rotation = \xc2\x9b"
		 "31m",
		 "not '\\xc2\\x9b31m'"},
		{"rotation = gauche\xc3\xa9", "not 'gauche\xc3\xa9'"},
		{"no\x08\x08"
		 "equals",
		 "'no\\x08\\x08equals' is not 'key = value'"},
	};
	for (auto &c : cases) {
		std::vector<Problem> problems;
		parsed(c.line, problems);
		ASSERT_EQ(problems.size(), 1u) << c.problem;
		EXPECT_NE(problems[0].text.find(c.problem), std::string::npos) << problems[0].text;
	}
	// printable() escapes a tab too, and leaves the three bytes of the dash alone.
	EXPECT_EQ(printable("DP-1 \x1b[31m\xe2\x80\x94 \x01\t"), "DP-1 \\x1b[31m\xe2\x80\x94 \\x01\\x09");
}

TEST(ProfileFile, SaveMakesThePrivateFolderAndLeavesNoTemporaryFile)
{
	TempDir dir;
	std::string folder_path = dir.path() + "/config/pendisplay";
	std::string path = folder_path + "/2f52:6621@HDMI-1.conf";
	Profile p;
	p.rotation = Rotation::right;
	p.tip_threshold = 12;
	std::string error;
	// Neither config nor pendisplay exists yet: the save makes both, and the checks below want
	// both closed to other users.
	ASSERT_TRUE(save(path, p, error)) << error;
	struct stat st;
	ASSERT_EQ(stat(folder_path.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	ASSERT_EQ(stat((dir.path() + "/config").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	// The list includes hidden names, so this also proves that the temporary file is gone.
	EXPECT_EQ(files_in(folder_path), std::vector<std::string>{"2f52:6621@HDMI-1.conf"});
	std::vector<Problem> problems;
	EXPECT_EQ(load(path, problems), p);

	// Saved again over the first: the new values, one file still.
	p.tip_threshold = 40;
	ASSERT_TRUE(save(path, p, error)) << error;
	EXPECT_EQ(load(path, problems), p);
	EXPECT_EQ(files_in(folder_path), std::vector<std::string>{"2f52:6621@HDMI-1.conf"});
	EXPECT_TRUE(problems.empty());

	// A folder that cannot be made is an error, with nothing written.
	std::ofstream(dir.path() + "/plain") << "x";
	// "plain" is a file, so no folder can be made of that name and the save stops before it
	// writes.
	EXPECT_FALSE(save(dir.path() + "/plain/p.conf", p, error));
	EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

// A profile linked from elsewhere (a dotfile manager's) stays linked: the
// save writes through the links to the target, its temporary file beside
// it, and a target that is no regular file is refused.
TEST(ProfileFile, SaveWritesThroughALink)
{
	TempDir dir;
	std::string folder = dir.path() + "/pendisplay", dotfiles = dir.path() + "/dotfiles", error;
	ASSERT_TRUE(make_folders(folder, error)) << error;
	ASSERT_TRUE(make_folders(dotfiles, error)) << error;
	std::string target = dotfiles + "/pen.conf", chained = dotfiles + "/chain.conf", fifo = dotfiles + "/fifo";
	write_file(target, "# mine\nrotation = left\n");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// The target is relative to the folder the link is in, not to the working folder of the test.
	ASSERT_EQ(symlink("pen.conf", chained.c_str()), 0);
	const struct {
		const char *name;
		std::string link_to, target;
	} cases[] = {
		{"relative", "../dotfiles/pen.conf", target},
		{"absolute", target, target},
		{"a link to a link", "../dotfiles/chain.conf", target},
		{"dangling", "../dotfiles/new.conf", dotfiles + "/new.conf"},
	};
	// The first three links lead to the same file, so each save builds on the one before: left
	// becomes right, then inverted, then right again. That is the value checked after the loop.
	for (auto &c : cases) {
		std::string path = folder + "/2f52:6621@" + c.name + ".conf";
		ASSERT_EQ(symlink(c.link_to.c_str(), path.c_str()), 0) << c.name;
		EXPECT_EQ(resolved_path(path), c.target) << c.name;
		std::vector<Problem> problems;
		Profile p = load(path, problems);
		// Picks a rotation other than the loaded one, so that each save has something to change.
		// The dangling link loads as the defaults and gets right.
		p.rotation = p.rotation == Rotation::right ? Rotation::inverted : Rotation::right;
		ASSERT_TRUE(save(path, p, error)) << c.name << ": " << error;
		struct stat st;
		// lstat looks at the link itself, where stat would follow it. A save that renamed its
		// temporary file onto path would have put a regular file here.
		ASSERT_EQ(lstat(path.c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": still a link";
		EXPECT_EQ(load(c.target, problems), p) << c.name;
		EXPECT_EQ(load(path, problems), p) << c.name;
	}
	EXPECT_EQ(read_file(target), "# mine\nrotation = right\n") << "the user's comment kept";
	std::vector<std::string> written = files_in(dotfiles), links = files_in(folder);
	std::sort(written.begin(), written.end());
	EXPECT_EQ(written, (std::vector<std::string>{"chain.conf", "fifo", "new.conf", "pen.conf"})) << "no temporary left";
	EXPECT_EQ(links.size(), 4u) << "no temporary left";

	std::string to_fifo = folder + "/2f52:6621@fifo.conf";
	ASSERT_EQ(symlink(fifo.c_str(), to_fifo.c_str()), 0);
	// The save refuses before it writes: a rename onto the target would have replaced the FIFO
	// with a file, which the last check rules out.
	EXPECT_FALSE(save(to_fifo, Profile(), error));
	EXPECT_EQ(error, "cannot read " + to_fifo + " (a link to " + fifo + "): it is a FIFO, not a regular file; it is left as it is");
	struct stat st;
	ASSERT_EQ(stat(fifo.c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The save's calls in their order: the temporary file beside the profile
// flushed whole before the rename, the folder flushed after it; on every
// failure the temporary file removed and the profile as it was.
TEST(ProfileFile, SaveFlushesBeforeTheRenameAndCleansUpOnEveryFailure)
{
	TempDir dir;
	std::string folder = dir.path() + "/pendisplay", path = folder + "/p.conf", error;
	Profile p;
	p.rotation = Rotation::left;
	// A new file holds exactly what format() gives, so its length is known beforehand. Seeing that
	// size at the fsync proves that all of the text was written by then.
	std::string text = format(p), size = std::to_string(text.size()) + " bytes";
	const std::vector<std::string> done = {"mkostemp TEMP", "fsync TEMP (" + size + ")", "rename TEMP /pendisplay/p.conf",
					       "fsync /pendisplay"};
	file_calls::record();
	ASSERT_TRUE(save(path, p, error)) << error;
	EXPECT_EQ(recorded(dir.path()), done) << "a new file";
	file_calls::record();
	ASSERT_TRUE(save(path, p, error)) << error;
	EXPECT_EQ(recorded(dir.path()), done) << "over the old one";
	const std::string before = read_file(path);
	// Through a link: beside the target, over the target, its folder.
	std::string dotfiles = dir.path() + "/dotfiles", link = folder + "/linked.conf";
	ASSERT_TRUE(make_folders(dotfiles, error)) << error;
	ASSERT_EQ(symlink("../dotfiles/pen.conf", link.c_str()), 0);
	file_calls::record();
	ASSERT_TRUE(save(link, p, error)) << error;
	// The temporary file has to be in the target's folder, not the link's: a rename works only
	// within one file system, and the two folders may be on different ones.
	EXPECT_EQ(recorded(dir.path()), (std::vector<std::string>{"mkostemp TEMP", "fsync TEMP (" + size + ")",
								  "rename TEMP /dotfiles/pen.conf", "fsync /dotfiles"}));
	// Taken away so that the listings below find p.conf alone.
	ASSERT_EQ(unlink(link.c_str()), 0);

	Profile changed = p;
	changed.rotation = Rotation::right;
	// The new value is one byte longer than the old, so the size expected at the fsync is worked
	// out again.
	size = std::to_string(format(changed).size()) + " bytes";
	// The calls listed are all that the save may make once one of them fails. When mkostemp fails
	// there is no file to remove, so no unlink follows, and its name shows the unfilled XXXXXX
	// because recorded() finds no temporary name to replace.
	const struct {
		const char *fail;
		int which, error;
		std::vector<std::string> calls;
		const char *says;
	} cases[] = {
		{"mkostemp", 1, EACCES, {"mkostemp /pendisplay/.p.conf.XXXXXX: Permission denied"}, "cannot write in "},
		{"fsync", 1, EIO, {"mkostemp TEMP", "fsync TEMP (" + size + "): Input/output error", "unlink TEMP"}, "cannot write "},
		{"rename",
		 1,
		 EXDEV,
		 {"mkostemp TEMP", "fsync TEMP (" + size + ")", "rename TEMP /pendisplay/p.conf: Invalid cross-device link", "unlink TEMP"},
		 "cannot write "},
	};
	for (auto &c : cases) {
		file_calls::record(c.fail, c.which, c.error);
		EXPECT_FALSE(save(path, changed, error)) << c.fail;
		EXPECT_EQ(recorded(dir.path()), c.calls) << c.fail;
		EXPECT_NE(error.find(c.says), std::string::npos) << c.fail << ": " << error;
		EXPECT_NE(error.find(strerror(c.error)), std::string::npos) << c.fail << ": " << error;
		EXPECT_EQ(files_in(folder), std::vector<std::string>{"p.conf"}) << c.fail;
		// The old text is still there byte for byte, since the profile itself is touched only by
		// the rename.
		EXPECT_EQ(read_file(path), before) << c.fail;
	}
	// The folder's flush failing: the file is in place, the save done.
	file_calls::record("fsync", 2, EIO);
	EXPECT_TRUE(save(path, changed, error)) << error;
	EXPECT_EQ(recorded(dir.path()), (std::vector<std::string>{"mkostemp TEMP", "fsync TEMP (" + size + ")",
								  "rename TEMP /pendisplay/p.conf", "fsync /pendisplay: Input/output error"}));
	std::vector<Problem> problems;
	EXPECT_EQ(load(path, problems).rotation, Rotation::right);
}

// Real failures, each in a child: a write the file size limit stops, a
// folder this user cannot write in, a folder where the file should be.
TEST(ProfileFile, AFailedSaveLeavesNothingBehind)
{
	TempDir dir;
	// The child that runs as another user needs to pass through this folder to reach the profile,
	// so it must be open to others.
	ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
	std::string folder = dir.path() + "/pendisplay", path = folder + "/p.conf", error;
	ASSERT_TRUE(make_folders(folder, error)) << error;
	// Others may enter and read, but only the owner may write: this is what makes the second case
	// fail at the temporary file.
	ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
	write_file(path, "rotation = left\n");
	ASSERT_EQ(mkdir((folder + "/folder.conf").c_str(), 0700), 0);
	Profile p;
	p.rotation = Rotation::right;
	std::string reports = dir.path() + "/reports";
	ASSERT_EQ(mkdir(reports.c_str(), 0777), 0);
	// The umask may take bits away from the mode given to mkdir, so the mode is set once more. The
	// child of the other user has to write its report here.
	ASSERT_EQ(chmod(reports.c_str(), 0777), 0);
	const unsigned nobody = 65534;
	// The limit on the soft side only, so that the report can be written.
	static rlimit size = {8, RLIM_INFINITY};
	const struct {
		const char *name;
		std::function<void()> before;
		std::string path, says;
	} cases[] = {
		{"the file size limit",
		 [] {
			 // By default the signal for passing the limit would end the child. Ignored, it leaves
			 // the write to fail with an error that the save can report.
			 signal(SIGXFSZ, SIG_IGN);
			 setrlimit(RLIMIT_FSIZE, &size);
		 },
		 path, "cannot write " + path + ": File too large"},
		{"a folder of another user",
		 [] {
			 // The group goes first, because after setuid the process may no longer have the right
			 // to change it. If either change is not allowed the child ends with "exit 3", and the
			 // case fails instead of passing without its condition.
			 if (setgid(nobody) != 0 || setuid(nobody) != 0)
				 _exit(3);
		 },
		 path, "cannot write in " + folder + ": Permission denied"},
		{"a folder in the file's place", [] {}, folder + "/folder.conf",
		 "cannot read " + folder + "/folder.conf: it is a folder, not a regular file; it is left as it is"},
	};
	for (auto &c : cases) {
		std::string report = in_child(
			[&] {
				// Runs inside the child, so that the limit and the change of user end with it.
				c.before();
				std::string why;
				bool saved = save(c.path, p, why);
				// The limit is lifted before in_child() writes the report, which would otherwise
				// be cut short as well. Raising the soft limit is allowed because the hard one was
				// left unlimited.
				rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
				setrlimit(RLIMIT_FSIZE, &none);
				return saved ? std::string("saved") : why;
			},
			reports + "/" + c.name);
		// The whole text is compared, so the error must be exactly this, with nothing after it.
		EXPECT_EQ(report, "exit 0\n" + c.says) << c.name;
		std::vector<std::string> names = files_in(folder);
		std::sort(names.begin(), names.end());
		EXPECT_EQ(names, (std::vector<std::string>{"folder.conf", "p.conf"})) << c.name << ": nothing left behind";
		EXPECT_EQ(read_file(path), "rotation = left\n") << c.name;
	}
}

// A reset that cannot write the defaults puts the broken file back.
TEST(ProfileFile, AFailedReplacePutsTheFileBack)
{
	TempDir dir;
	std::string folder = dir.path() + "/pendisplay", path = folder + "/p.conf", copy, error;
	ASSERT_TRUE(make_folders(folder, error)) << error;
	write_file(path, "rotation = up\n");
	// The broken file has already been moved aside when the first fsync comes, so this failure
	// strikes while no profile is in place.
	file_calls::record("fsync", 1, EIO);
	EXPECT_FALSE(replace(path, Profile(), copy, error));
	// The last call undoes the first: the .broken file gets its old name back once the temporary
	// file is gone.
	EXPECT_EQ(recorded(dir.path()),
		  (std::vector<std::string>{"renameat2 /pendisplay/p.conf /pendisplay/p.conf.broken", "mkostemp TEMP",
					    "fsync TEMP (" + std::to_string(format(Profile()).size()) + " bytes): Input/output error",
					    "unlink TEMP", "rename /pendisplay/p.conf.broken /pendisplay/p.conf"}));
	// The copy is named only when there is one to look at; here the file is back under its own
	// name.
	EXPECT_EQ(copy, "");
	EXPECT_EQ(files_in(folder), std::vector<std::string>{"p.conf"});
	EXPECT_EQ(read_file(path), "rotation = up\n");
	file_calls::record();
	EXPECT_TRUE(replace(path, Profile(), copy, error)) << error;
	// Only ends the recording; the calls of the successful replace are not compared.
	file_calls::stop();
	EXPECT_EQ(copy, path + ".broken");
	EXPECT_EQ(read_file(copy), "rotation = up\n");
}

TEST(ProfileFile, RangeAgainstThePensOwnMaximum)
{
	// A maximum of -1 means the pen's own. The range has to start below what the pen can reach,
	// while its end may lie beyond: 2046 to 3000 still leaves level 2047 on a pen of 2047. With a
	// device_max of 0 there is nothing to compare with, and any range passes.
	struct {
		int min, max, device_max;
		bool fits;
	} cases[] = {
		{0, -1, 2047, true},
		{2046, 3000, 2047, true},
		{2047, 3000, 2047, false},
		{3000, 4000, 2047, false},
		{3000, 4000, 0, true},
		{30, 1800, 2047, true},
	};
	for (auto &c : cases) {
		Profile p;
		p.pressure_min = c.min;
		p.pressure_max = c.max;
		std::string problem = range_problem(p, c.device_max);
		EXPECT_EQ(problem.empty(), c.fits) << c.min << " " << c.max << " " << problem;
	}
}

TEST(ProfileFile, ThresholdAgainstThePensOwnRange)
{
	Profile p;
	// The limit is the range's maximum where the profile sets one, else the pen's: 1600 fails
	// under a range ending at 1500, although the pen goes to 2047. A threshold of -1 is the
	// default and fits.
	struct {
		int min, max, threshold, device_max;
		bool fits;
	} cases[] = {
		{0, -1, 5000, 2047, false},
		{0, -1, 2047, 2047, false},
		{0, -1, 2046, 2047, true},
		{0, 1500, 1600, 2047, false},
		{0, 1500, 1499, 2047, true},
		{0, -1, -1, 2047, true},
	};
	for (auto &c : cases) {
		p.pressure_min = c.min;
		p.pressure_max = c.max;
		std::string problem = threshold_problem(p, c.threshold, c.device_max);
		EXPECT_EQ(problem.empty(), c.fits) << c.threshold << " " << problem;
	}
	// The cases left their last maximum in p. It is set to the default again, so that the message
	// speaks of the pen's own range.
	p.pressure_max = -1;
	EXPECT_EQ(threshold_problem(p, 5000, 2047),
		  "tip threshold 5000 is not below the pen's pressure range 0..2047 (the pen's own): the pen would "
		  "never touch");
}

// A change a user makes is checked against the pen as well as the file:
// what set() takes may still never touch on this pen, and is refused with
// the profile left as it was.
TEST(ProfileKeys, SetForThePenRefusesWhatThePenNeverTouches)
{
	Profile start;
	start.pressure_min = 100;
	start.pressure_max = 1800;
	// The same range of 2047 to 3000 is refused for a pen that ends at 2047 and taken when the
	// maximum is 0. A value that the file itself would not allow is refused here too, with the
	// file's own message.
	struct {
		const char *key, *value;
		int device_max;
		const char *refusal; // empty: taken
	} cases[] = {
		{"tip-threshold", "1799", 2047, ""},
		{"tip-threshold", "1800", 2047, "is not below the pressure range's maximum 1800"},
		{"pressure-range", "2047 3000", 2047, "starts at or above the pen's maximum of 2047"},
		{"pressure-range", "2047 3000", 0, ""},
		{"pressure-range", "0 65536", 2047, "0 <= MIN < MAX <= 65535"},
		{"proximity-timeout", "60000", 2047, ""},
		{"proximity-timeout", "0", 2047, "from 1 to 60000"},
		{"rotation", "inverted", 2047, ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.key) + " " + c.value + " on a pen of " + std::to_string(c.device_max));
		Profile p = start;
		std::string error;
		bool taken = set_for_pen(p, c.key, c.value, c.device_max, error);
		// An empty refusal means that the value is to be taken.
		EXPECT_EQ(taken, !*c.refusal) << error;
		if (taken) {
			std::string value;
			get(p, c.key, value);
			// Read back through get(), the value must be spelled as it was given.
			EXPECT_EQ(value, c.value);
			continue;
		}
		EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
		// A refused value must not stay in the profile, not even in part.
		EXPECT_EQ(p, start);
	}
	// The pen's own range where the profile gives none.
	Profile plain;
	// With no range in the profile the pen's maximum is the limit, and the refusal is word for
	// word that of threshold_problem().
	std::string error;
	EXPECT_FALSE(set_for_pen(plain, "tip-threshold", "2047", 2047, error));
	EXPECT_EQ(error, threshold_problem(plain, 2047, 2047));
	EXPECT_EQ(plain, Profile());
}

// Qt sets the user's locale in the settings window and calibrate: under a
// decimal comma the file is read and written in its own spelling still,
// "0.25", and "0,25" is refused as it is everywhere.
TEST(ProfileLocale, ADecimalCommaChangesNeitherReadingNorWriting)
{
	TempDir dir;
	// Declared after dir and so destroyed before it: the old locale is back before the folder with
	// the built one goes.
	DecimalCommaLocale comma(dir.path() + "/locales");
	REQUIRE_OR_FAIL(comma.set(), "a de_DE.UTF-8 locale built with localedef (the package locales has its source)");
	char here[32];
	// Shows that the C library itself now writes a comma. Without this check the cases below could
	// pass under an ordinary locale and prove nothing.
	snprintf(here, sizeof here, "%g", 0.25);
	ASSERT_STREQ(here, "0,25") << "the locale is in force";

	const struct {
		const char *line;
		bool taken;
	} cases[] = {
		{"pressure-curve = 0.25 0 0.75 1", true},
		{"calibration = 1.01 0 -0.005 0.002 0.99 0.25e-2", true},
		{"pressure-curve = 0,25 0 0,75 1", false},
		{"calibration = 1,01 0 0 0 1 0", false},
	};
	for (auto &c : cases) {
		std::vector<Problem> problems;
		Profile p = parsed(std::string(c.line) + "\n", problems);
		EXPECT_EQ(problems.empty(), c.taken) << c.line << "\n"
						     << listing(problems);
		// A refused line leaves the profile at its defaults, so half of a curve or calibration is
		// not kept.
		EXPECT_EQ(p == Profile(), !c.taken) << c.line;
	}
	std::vector<Problem> problems;
	// The values are checked as well as the lack of problems: a reading that followed the locale
	// would stop at the point and make 0 of 0.25.
	EXPECT_EQ(parsed("pressure-curve = 0.25 0 0.75 1\n", problems).curve, (Curve{0.25, 0, 0.75, 1}));

	Profile p;
	p.curve = {0.25, 0.1, 0.75, 0.9};
	p.calibration = {1.01, 0, -0.005, 0.002, 0.99, 0.0025};
	std::string value, error;
	ASSERT_TRUE(get(p, "pressure-curve", value));
	EXPECT_EQ(value, "0.25 0.1 0.75 0.9");
	// The value given to set() goes the same way as one from the file, and must be read with
	// points too.
	ASSERT_TRUE(set(p, "calibration", "1.02 0 -0.01 0 0.98 0.005", error)) << error;
	EXPECT_EQ(p.calibration, (Affine{1.02, 0, -0.01, 0, 0.98, 0.005}));
	std::string path = dir.path() + "/pendisplay/2f52:6621@HDMI-1.conf";
	ASSERT_TRUE(save(path, p, error)) << error;
	std::string text = read_file(path);
	// The newlines on both sides make this a whole line, so nothing may stand before or after the
	// numbers.
	EXPECT_NE(text.find("\npressure-curve = 0.25 0.1 0.75 0.9\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\ncalibration = 1.02 0 -0.01 0 0.98 0.005\n"), std::string::npos) << text;
	// The file written under this locale is read back under it and must give the same numbers
	// exactly.
	EXPECT_EQ(load(path, problems), p) << listing(problems);
	EXPECT_TRUE(problems.empty()) << listing(problems);
}
