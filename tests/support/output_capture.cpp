// Captures a standard stream into a memory file.
#include "output_capture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

OutputCapture::OutputCapture(int target) : target_(target)
{
	fflush(stdout);
	fflush(stderr);
	saved_ = dup(target_);
	file_ = memfd_create("capture", MFD_CLOEXEC);
	dup2(file_, target_);
}

OutputCapture::~OutputCapture()
{
	text();
}

std::string OutputCapture::text()
{
	if (saved_ < 0)
		return text_;
	fflush(stdout);
	fflush(stderr);
	dup2(saved_, target_);
	close(saved_);
	saved_ = -1;

	char chunk[4096];
	lseek(file_, 0, SEEK_SET);
	ssize_t n;
	while ((n = read(file_, chunk, sizeof chunk)) > 0)
		text_.append(chunk, size_t(n));
	close(file_);
	return text_;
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

std::string fixture(const std::string &name)
{
	return read_file(std::string(PENDISPLAY_FIXTURES) + "/" + name);
}
