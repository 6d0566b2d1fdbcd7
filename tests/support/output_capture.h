// Captures what the process writes to standard output or standard error.
#ifndef PENDISPLAY_TEST_OUTPUT_CAPTURE_H
#define PENDISPLAY_TEST_OUTPUT_CAPTURE_H

#include <string>

#include "stream_redirect.h"

class OutputCapture {
public:
	explicit OutputCapture(int target = 1); // 1 stdout, 2 stderr
	~OutputCapture();
	// Stops capturing (once) and returns everything written meanwhile.
	std::string text();

private:
	int file_ = -1;
	StreamRedirect redirect_;
	std::string text_;
};

// Runs a function with both streams captured.
struct Captured {
	std::string out;
	std::string err;
};

template <typename F> Captured capture_output(F &&f)
{
	OutputCapture out(1), err(2);
	f();
	Captured c;
	c.out = out.text();
	c.err = err.text();
	return c;
}

std::string read_file(const std::string &path);
// Reads a descriptor to its end, then closes it.
std::string read_all(int fd);
void write_file(const std::string &path, const std::string &text);
// An expected output from tests/expected.
std::string expected_output(const std::string &name);
// The expected output with {fd} standing for a descriptor number replaced
// by it. With PENDISPLAY_UPDATE_EXPECTED=1 in the environment, actual is
// written to the file first: review the diff before committing it.
std::string expected_output_for(const std::string &name, const std::string &actual, int descriptor);

#endif
