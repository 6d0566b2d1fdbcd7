// A stand-in xrandr first on PATH that prints a canned listing.
#ifndef PENDISPLAY_TEST_STUB_XRANDR_H
#define PENDISPLAY_TEST_STUB_XRANDR_H

#include <string>

#include "temp_dir.h"

class StubXrandr {
public:
	explicit StubXrandr(const std::string &listing);
	~StubXrandr();
	void set_listing(const std::string &listing);

private:
	TempDir dir_;
	std::string saved_path_;
};

#endif
