// Writes an xrandr script into a temporary folder and puts that folder first on PATH.
#include "stub_xrandr.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "output_capture.h"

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
	std::string script = dir_.path() + "/xrandr";
	write_file(script, "#!/bin/sh\nexec cat '" + dir_.path() + "/listing'\n");
	chmod(script.c_str(), 0755);
}
