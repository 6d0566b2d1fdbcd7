// After cmake --install: man pendisplay-tool shows the page, bash completes the commands and options.
#include <gtest/gtest.h>

#include <unistd.h>

#include "output_capture.h"
#include "stub_xrandr.h"
#include "tool_run.h"

namespace {

// Installs the tool's component into a staging folder.
class InstalledTools {
public:
	// The whole install runs in the constructor, so ok() and log() are settled as soon as the
	// object exists.
	InstalledTools()
	{
		// DESTDIR goes in front of the absolute install paths, so the files land under the staging
		// folder instead of the real system. Both output streams go to the log, which keeps the
		// reason for a failed install.
		std::string command = "DESTDIR=" + stage_.path() + " cmake --install " PENDISPLAY_BUILD " --component tools > " + stage_.path() + "/log 2>&1";
		ok_ = system(command.c_str()) == 0;
		// Read even after a failure, because the tests print the log in their messages.
		log_ = read_file(stage_.path() + "/log");
	}
	bool ok() const { return ok_; }
	const std::string &log() const { return log_; }
	// Where an installed file landed, found by its name in the log.
	std::string installed(const std::string &tail) const
	{
		// cmake names one file per line, such as "-- Installing:
		// /stage/usr/share/man/man1/page.1". The tail must end the line, and the path is what
		// follows the first ": ".
		std::istringstream lines(log_);
		for (std::string line; std::getline(lines, line);) {
			size_t at = line.find(": ");
			if (at != std::string::npos && line.size() >= tail.size() &&
			    line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
				return line.substr(at + 2);
		}
		// An empty string means that no line matched; the tests assert on that before they use the
		// path.
		return "";
	}

private:
	TempDir stage_;
	bool ok_ = false;
	std::string log_;
};

// Standard output and standard error land in one file, so a caller sees complaints mixed with the
// normal text.
std::string run(const std::string &command)
{
	TempDir dir;
	std::string out = dir.path() + "/out";
	// The prefix keeps a failed command from equalling an expected completion, and the output
	// after it gives the reason.
	if (system((command + " > " + out + " 2>&1").c_str()) != 0)
		return "failed: " + read_file(out);
	return read_file(out);
}

} // namespace

TEST(ToolInstall, ManualPageShowsWithMan)
{
	InstalledTools tools;
	ASSERT_TRUE(tools.ok()) << tools.log();
	std::string page = tools.installed("/man1/pendisplay-tool.1");
	ASSERT_FALSE(page.empty()) << tools.log();
	REQUIRE_OR_FAIL(access("/usr/bin/man", X_OK) == 0, "man is not installed");
	// man wants the folder above the sections: ".../share/man/man1/pendisplay-tool.1" is cut to
	// ".../share/man".
	std::string manpath = page.substr(0, page.rfind("/man1/"));
	// The wide page without justification or hyphenation keeps phrases unbroken and single-spaced,
	// as the searches below need.
	std::string text = run("MANPATH=" + manpath + " MANWIDTH=200 man --no-justification --no-hyphenation pendisplay-tool");
	EXPECT_NE(text.find("pendisplay-tool - check, diagnose and watch a pen display"), std::string::npos) << text;
	for (const char *part : {"EXIT STATUS", "doctor", "--record FILE", "hid-recorder", "No monitor geometry"})
		EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(ToolInstall, BashCompletesCommandsAndOptions)
{
	InstalledTools tools;
	ASSERT_TRUE(tools.ok()) << tools.log();
	std::string script = tools.installed("/bash-completion/completions/pendisplay-tool");
	ASSERT_FALSE(script.empty()) << tools.log();
	const char framework[] = "/usr/share/bash-completion/bash_completion";
	REQUIRE_OR_FAIL(access(framework, R_OK) == 0, "bash-completion is not installed");
	// cword is the index of the word under completion, counted from 0 for the program name. An
	// empty expect means that nothing may be proposed.
	struct {
		const char *words;
		int cword;
		const char *expect;
	} cases[] = {
		{"pendisplay-tool wa", 1, "watch"},
		{"pendisplay-tool d", 1, "doctor draw"},
		{"pendisplay-tool watch --f", 2, "--format"},
		{"pendisplay-tool watch --format h", 3, "hid-recorder"},
		{"pendisplay-tool status --", 2, "--json --verbose --help"},
		{"pendisplay-tool --verbose probe --", 3, "--yes --verbose --help"},
		{"pendisplay-tool mode ", 2, "pen mouse"},
		{"pendisplay-tool watch --seconds ", 3, ""},
		{"pendisplay-tool bridge --no", 2, "--no-touch"},
		{"pendisplay-tool bridge --screen ", 3, ""},
		{"pendisplay-tool bridge --out", 2, "--output"},
		{"pendisplay-tool --verbose --", 2, "--verbose --help --version"},
	};
	for (auto &c : cases) {
		std::string words = c.words;
		// A trailing space means that a new, still empty word has begun: "pendisplay-tool mode "
		// becomes (pendisplay-tool mode ''), so index 2 exists.
		std::string array = "(" + words + (words.back() == ' ' ? "''" : "") + ")";
		std::string tools = std::string(PENDISPLAY_TOOL).substr(0, std::string(PENDISPLAY_TOOL).rfind('/'));
		// The script fills in by hand the variables bash sets when Tab is pressed, with the cursor
		// at the end of the line, then calls the completion function directly. The framework is
		// sourced before the tool's script.
		std::string program = "PATH=" + tools + ":$PATH; source " + std::string(framework) + "; source " + script + "; COMP_WORDS=" + array +
				      "; COMP_CWORD=" + std::to_string(c.cword) + "; COMP_LINE='" + words +
				      "'; COMP_POINT=${#COMP_LINE}; _pendisplay_tool; echo \"${COMPREPLY[*]}\"";
		TempDir dir;
		write_file(dir.path() + "/complete.sh", program);
		std::string said = run("bash " + dir.path() + "/complete.sh");
		// echo ends its output with a newline even for an empty list, so an empty expect compares
		// with "\n".
		EXPECT_EQ(said, std::string(c.expect) + "\n") << c.words;
	}
}
