// A stand-in xrandr first on PATH that prints a canned listing, and counts its runs.
#ifndef PENDISPLAY_TEST_STUB_XRANDR_H
#define PENDISPLAY_TEST_STUB_XRANDR_H

#include <string>

#include "temp_dir.h"

// DISPLAY for a test whose xrandr is the stub. No X server can listen there
// (display numbers end at 65535), so what asks RandR itself (the bridge,
// calibrate, config) finds none, whatever servers other tests run at once;
// at :0 it would find one of theirs, with its own outputs.
inline const char stub_display[] = ":65536";

class StubXrandr {
public:
	explicit StubXrandr(const std::string &listing);
	~StubXrandr();
	void set_listing(const std::string &listing);
	// Each run first sleeps this long, as xrandr does with an X server that is slow to answer.
	void set_delay(int seconds);
	// How many times xrandr ran.
	size_t runs() const;

private:
	void write_script();
	TempDir dir_;
	int delay_s_ = 0;
	std::string saved_path_;
};

#endif
