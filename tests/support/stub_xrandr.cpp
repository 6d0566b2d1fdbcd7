// Writes an xrandr script into a temporary folder and puts that folder first on PATH.
#include "stub_xrandr.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "output_capture.h"

// Each stub keeps its script and listing in a folder of its own. The script reads the listing
// afresh on every run, so new text reaches a tool already started. PATH changes for this whole
// process and spawned tools inherit it, so overlapping stubs must end in reverse order.
StubXrandr::StubXrandr(const std::string &listing)
{
	const char *path = getenv("PATH");
	saved_path_ = path ? path : "/usr/bin:/bin";
	set_listing(listing);
	setenv("PATH", (dir_.path() + ":" + saved_path_).c_str(), 1);
}

StubXrandr::~StubXrandr()
{
	setenv("PATH", saved_path_.c_str(), 1);
}

void StubXrandr::set_listing(const std::string &listing)
{
	write_file(dir_.path() + "/listing", listing);
	write_script();
}

void StubXrandr::set_delay(int seconds)
{
	delay_s_ = seconds;
	write_script();
}

size_t StubXrandr::runs() const
{
	std::string marks = read_file(dir_.path() + "/runs");
	return size_t(std::count(marks.begin(), marks.end(), '\n'));
}

void StubXrandr::write_script()
{
	std::string script = dir_.path() + "/xrandr";
	std::string pause = delay_s_ > 0 ? "sleep " + std::to_string(delay_s_) + "\n" : "";
	// The mark comes before the pause, so runs() also counts calls still sleeping.
	write_file(script, "#!/bin/sh\necho >>'" + dir_.path() + "/runs'\n" + pause + "exec cat '" + dir_.path() +
				   "/listing'\n");
	chmod(script.c_str(), 0755);
}
