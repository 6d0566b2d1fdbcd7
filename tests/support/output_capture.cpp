// Captures a standard stream into an unlinked temporary file, and small file helpers for tests.
#include "output_capture.h"
#include "restartable.h"

#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A real file in append mode: threads and forked children that write at
// once each land whole (a memfd shares its offset without a lock).
int capture_file()
{
	int file = open("/tmp", O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
	if (file >= 0)
		return file;
	// Not every filesystem supports O_TMPFILE. The fallback makes a named file and unlinks it at
	// once, so the open descriptor alone keeps it and nothing stays in /tmp.
	char name[] = "/tmp/pendisplay-capture-XXXXXX";
	file = mkostemp(name, O_APPEND | O_CLOEXEC);
	unlink(name);
	return file;
}

} // namespace

// file_ is declared before redirect_, so the file is open by the time the redirect receives it;
// with the two members swapped, the redirect would be given a descriptor not yet set.
OutputCapture::OutputCapture(int target) : file_(capture_file()), redirect_(target, file_) {}

OutputCapture::~OutputCapture()
{
	text();
}

std::string OutputCapture::text()
{
	if (file_ < 0)
		return text_;
	redirect_.restore();

	char chunk[4096];
	// Writing moved the offset on, so reading has to go back to the start.
	lseek(file_, 0, SEEK_SET);
	ssize_t n;
	while ((n = read_restarting(file_, chunk, sizeof chunk)) > 0)
		text_.append(chunk, size_t(n));
	close(file_);
	file_ = -1;
	return text_;
}

std::string read_all(int fd)
{
	std::string text;
	char chunk[4096];
	ssize_t n;
	while ((n = read_restarting(fd, chunk, sizeof chunk)) > 0)
		text.append(chunk, size_t(n));
	close(fd);
	return text;
}

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

void write_file(const std::string &path, const std::string &text)
{
	std::ofstream(path, std::ios::binary) << text;
}

std::string expected_output(const std::string &name)
{
	return read_file(std::string(PENDISPLAY_EXPECTED) + "/" + name);
}

std::string expected_output_for(const std::string &name, const std::string &actual, int descriptor)
{
	std::string number = std::to_string(descriptor);
	const char *update = getenv("PENDISPLAY_UPDATE_EXPECTED");
	if (update && std::string(update) == "1") {
		std::string text = actual;
		// With descriptor 7, the first "fd = 7," becomes "fd = {fd},": the 5 skips "fd = ", and
		// the comma keeps 7 from matching 70.
		size_t at = text.find("fd = " + number + ",");
		if (at != std::string::npos)
			text.replace(at + 5, number.size(), "{fd}");
		write_file(std::string(PENDISPLAY_EXPECTED) + "/" + name, text);
	}
	std::string text = expected_output(name);
	// The number holds no {fd}, so each pass removes one and the loop ends.
	for (size_t at; (at = text.find("{fd}")) != std::string::npos;)
		text.replace(at, 4, number);
	return text;
}
