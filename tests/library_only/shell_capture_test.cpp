// mysystem: what a shell command prints ends up in the buffer, and the progress lines appear once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "output_capture.h"
#include "pendisplay_diag.h"
#include "process_run.h"

namespace {

// Checks what mysystem leaves in the caller's buffer and what it prints on the way, using real
// shell commands. run gathers both in a Capture: the raw buffer, its text, and the standard output
// of the call. The buffer starts out filled with '#', so zeros after the text must have been
// written by the call. Where buffered output and a second thread matter, lines_through repeats the
// call in a forked child and hands back what reached its stdout. readDispInfo, tested last, has a
// different contract: a count and no terminator.
struct Capture {
	int result;
	std::string text; // up to the first NUL
	std::vector<char> buffer;
	std::string out;
};

Capture run(std::string command, int size, char fill = '#')
{
	Capture c;
	c.buffer.assign(size_t(size > 0 ? size : 1), fill);
	c.out = capture_output([&] { c.result = mysystem(command.data(), c.buffer.data(), size); }).out;
	c.text = c.buffer.data();
	return c;
}

bool tail_is_zero(const Capture &c, size_t from)
{
	// Starting at the text's length includes the terminator itself; a start at or past the
	// buffer's end gives true.
	for (size_t i = from; i < c.buffer.size(); i++)
		if (c.buffer[i] != 0)
			return false;
	return true;
}

size_t occurrences(const std::string &text, const std::string &what)
{
	size_t n = 0;
	// Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

} // namespace

TEST(Mysystem, CapturesOutputAndClearsTheRest)
{
	Capture c = run("printf 'HDMI-1 connected 1920x1080+1920+0\\n'", 64);
	EXPECT_EQ(c.result, 0);
	EXPECT_EQ(c.text, "HDMI-1 connected 1920x1080+1920+0\n");
	EXPECT_TRUE(tail_is_zero(c, c.text.size()));
	EXPECT_EQ(occurrences(c.out, "parent process \n"), 1u);
	EXPECT_EQ(occurrences(c.out, "child process \n"), 1u);
}

TEST(Mysystem, EdgeCases)
{
	struct Row {
		const char *command;
		int size;
		std::string expected;
	};
	// The size includes the terminator: 11 keeps ten characters, and 1 keeps none. A command the
	// shell cannot find still gives result 0, with empty text.
	const Row rows[] = {
		{"true", 16, ""},
		{"printf 0123456789abcdef", 11, "0123456789"},
		{"printf a; sleep 0.05; printf b; sleep 0.05; printf c", 16, "abc"},
		{"no-such-command-anywhere 2>/dev/null", 16, ""},
		{"printf abc", 1, ""},
	};
	for (const Row &row : rows) {
		Capture c = run(row.command, row.size);
		EXPECT_EQ(c.result, 0) << row.command;
		EXPECT_EQ(c.text, row.expected) << row.command;
		EXPECT_TRUE(tail_is_zero(c, row.expected.size())) << row.command;
	}
}

TEST(Mysystem, LongOutputIsCutAndTheWriterMeetsAClosedPipe)
{
	// 100000 bytes are more than a Linux pipe holds by default (65536), so the writer cannot
	// simply finish into the pipe once the buffer is full. Of 2048 bytes, 2047 are text and the
	// last is the terminator.
	Capture c = run("yes 0123456789 | head -c 100000", 2048);
	EXPECT_EQ(c.result, 0);
	EXPECT_EQ(c.text.size(), 2047u);
	EXPECT_EQ(c.buffer[2047], 0);
}

TEST(Mysystem, RefusesASizeBelowOne)
{
	// With size 0 there is no room even for a terminator, so the byte must stay as it is.
	char untouched = 'u';
	EXPECT_EQ(mysystem(const_cast<char *>("true"), &untouched, 0), -1);
	EXPECT_EQ(untouched, 'u');
}

TEST(Mysystem, CommandInheritsOnlyTheWriteEnd)
{
	// Both ends of a pipe name the same pipe:[inode]; had the read end
	// leaked into the shell, its stdout target would appear twice.
	Capture c = run("for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink $f)\"; done", 2048);
	ASSERT_EQ(c.result, 0);
	std::string stdout_target;
	std::vector<std::string> targets;
	std::istringstream lines(c.text);
	std::string number, target;
	while (lines >> number >> target) {
		targets.push_back(target);
		if (number == "1")
			stdout_target = target;
	}
	// Also fails when descriptor 1 was not listed, as the target is then empty.
	ASSERT_EQ(stdout_target.rfind("pipe:", 0), 0u) << c.text;
	EXPECT_EQ(std::count(targets.begin(), targets.end(), stdout_target), 1) << c.text;
}

namespace {

void *idle_thread(void *)
{
	// Keeps the second thread alive, so that mysystem is called in a process with several threads.
	pause();
	return nullptr;
}

// In a child with a second thread and stdout redirected to target, prints a
// buffered line, captures, prints another; returns what target received.
std::string lines_through(bool to_pipe)
{
	char file_name[] = "/tmp/pendisplay-mysystem-XXXXXX";
	int file = mkstemp(file_name);
	int pipefd[2] = {-1, -1};
	if (to_pipe && pipe(pipefd) < 0)
		return "pipe failed";

	// Text still buffered here would be copied into the child and could come out a second time.
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		pthread_t t;
		pthread_create(&t, nullptr, idle_thread, nullptr);
		dup2(to_pipe ? pipefd[1] : file, 1);
		// Full buffering keeps "before" in memory when mysystem is called; a pipe and a file then
		// behave alike, and a forked copy of the buffer that got flushed would show as a duplicate
		// line.
		setvbuf(stdout, nullptr, _IOFBF, 4096);
		printf("before\n");
		char out[64];
		mysystem(const_cast<char *>("echo captured"), out, sizeof out);
		printf("after %s", out);
		fflush(stdout);
		// _exit skips the exit handlers and stdio's own flush, hence the explicit fflush before
		// it.
		_exit(0);
	}
	std::string text;
	if (to_pipe) {
		// While the parent holds a write end, reading the pipe would never come to an end. The
		// pipe is read before the wait, so the child cannot block on a full one.
		close(pipefd[1]);
		text = read_all(pipefd[0]);
	}
	int status = wait_for_exit(pid);
	if (status != 0)
		return "child ended with status " + std::to_string(status);
	// A file does not tell when its writer has finished, so it is read only after the child has
	// ended.
	if (!to_pipe)
		text = read_file(file_name);
	close(file);
	unlink(file_name);
	return text;
}

} // namespace

TEST(Mysystem, EachLineOnceThroughAPipeAndAFile)
{
	for (bool to_pipe : {true, false}) {
		std::string text = lines_through(to_pipe);
		SCOPED_TRACE(to_pipe ? "pipe" : "file");
		EXPECT_EQ(occurrences(text, "before\n"), 1u) << text;
		EXPECT_EQ(occurrences(text, "parent process \n"), 1u) << text;
		EXPECT_EQ(occurrences(text, "child process \n"), 1u) << text;
		EXPECT_EQ(occurrences(text, "after captured\n"), 1u) << text;
		// Text the caller had pending must reach the target ahead of the line printed during the
		// call.
		EXPECT_LT(text.find("before\n"), text.find("child process \n")) << text;
	}
}

TEST(ReadDispInfo, StoresAtMostEightBytesWithoutTerminating)
{
	char out[16];
	memset(out, '#', sizeof out);
	EXPECT_EQ(readDispInfo(const_cast<char *>("printf 0123456789"), out), 8);
	// The length is given explicitly because no NUL ends the bytes; the eight '#' left over show
	// that nothing was written past the eighth.
	EXPECT_EQ(std::string(out, 16), "01234567########");

	memset(out, '#', sizeof out);
	EXPECT_EQ(readDispInfo(const_cast<char *>("printf ab"), out), 2);
	// With short output, the byte right after the text stays '#', so the returned count is the
	// only mark of its end.
	EXPECT_EQ(std::string(out, 4), "ab##");
}
