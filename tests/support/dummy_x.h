// A real X server for geometry tests: Xorg with the dummy video driver, 16 outputs DUMMY0..DUMMY15.
#ifndef PENDISPLAY_TEST_DUMMY_X_H
#define PENDISPLAY_TEST_DUMMY_X_H

#include <sys/types.h>

#include <string>

#include "temp_dir.h"

class DummyX {
public:
	// Starts the server and points DISPLAY at it. DUMMY0 is connected and
	// primary at 1920x1080+0+0.
	DummyX();
	~DummyX();
	bool running() const { return pid_ > 0; }
	const std::string &display() const { return display_; }
	// Runs "xrandr ARGS" against the server; true when it exits 0.
	bool xrandr(const std::string &args) const;
	// Connects DUMMYn with a mode at a desktop position.
	bool place(int output, const std::string &mode, int x, int y) const;
	std::string listing() const;
	static bool available();

private:
	TempDir dir_;
	pid_t pid_ = -1;
	std::string display_;
	std::string saved_display_;
};

#endif
