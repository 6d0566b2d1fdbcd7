// A real sway for a test: headless outputs of the test's own layout, run as a user other than root.
#ifndef PENDISPLAY_TEST_SWAY_SESSION_H
#define PENDISPLAY_TEST_SWAY_SESSION_H

#include <memory>
#include <string>
#include <vector>

#include "process_run.h"
#include "temp_dir.h"

// sway refuses to run as root: under root it runs as nobody, in a runtime
// folder of its own. Ready once sway has run its config's exec, which
// hands back the IPC socket and the Wayland display it set.
class SwaySession {
public:
	// config: the lines of sway's config (outputs, their modes and places);
	// outputs: how many headless outputs the backend makes.
	SwaySession(const std::vector<std::string> &config, int outputs);
	~SwaySession();
	bool ready() const { return !swaysock_.empty(); }
	// What went wrong, with sway's own log, when not ready.
	std::string why() const;
	const std::string &swaysock() const { return swaysock_; }
	const std::string &wayland_display() const { return wayland_display_; }
	// Runs swaymsg with the arguments against this sway; its status.
	int swaymsg(const std::vector<std::string> &args, std::string *out = nullptr) const;
	// The environment a desktop client of this session has.
	std::vector<std::pair<std::string, std::string>> environment() const;

private:
	TempDir dir_;
	std::unique_ptr<SpawnedProcess> sway_;
	std::string swaysock_, wayland_display_, problem_;
};

#endif
