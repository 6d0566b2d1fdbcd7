// A real sway on headless outputs for a test, started as nobody under root, ready when its config's exec runs.
#include "sway_session.h"
#include "restartable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The constructor does all the starting: it fills a temporary folder with a config and a fifo,
// spawns sway on them, and blocks until sway's exec writes its two socket names into the fifo or
// the limit runs out. A failure on the way leaves a reason in problem_ and swaysock_ empty, which
// is how callers tell that the session is not ready. swaymsg() and environment() work from the
// names read there, so they need a ready session.
constexpr int nobody = 65534;
// sway starts in well under a second; this only bounds a sway that died.
constexpr int start_limit_ms = 30000;

} // namespace

SwaySession::SwaySession(const std::vector<std::string> &config, int outputs)
{
	bool root = geteuid() == 0;
	std::string runtime = dir_.path() + "/runtime", ready = dir_.path() + "/ready", file = dir_.path() + "/config";
	if (mkdir(runtime.c_str(), 0700) != 0 || mkfifo(ready.c_str(), 0600) != 0) {
		problem_ = std::string("cannot make sway's folder: ") + strerror(errno);
		return;
	}
	std::ofstream out(file);
	for (const std::string &line : config)
		out << line << "\n";
	// No bar, no Xwayland: outputs and inputs are all a test looks at.
	out << "xwayland disable\n";
	out << "exec echo \"$SWAYSOCK $WAYLAND_DISPLAY\" > " << ready << "\n";
	// Closing flushes the stream, so the whole config is on disk before sway reads it.
	out.close();
	if (root && (chown(dir_.path().c_str(), nobody, nobody) != 0 || chown(runtime.c_str(), nobody, nobody) != 0 ||
		     chown(ready.c_str(), nobody, nobody) != 0)) {
		problem_ = std::string("cannot give sway's folder to nobody: ") + strerror(errno);
		return;
	}
	chmod(dir_.path().c_str(), 0755);
	// The config is not handed over to nobody as the fifo is, so it has to be readable by others.
	chmod(file.c_str(), 0644);

	// Opened for writing too, the fifo never reads as closed before sway
	// writes it.
	int fifo = open(ready.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (fifo < 0) {
		problem_ = std::string("cannot open the fifo: ") + strerror(errno);
		return;
	}
	SpawnOptions options;
	options.settings = {
		{"XDG_RUNTIME_DIR", runtime},
		{"HOME", runtime},
		{"WLR_BACKENDS", "headless"},
		{"WLR_RENDERER", "pixman"},
		{"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)},
		{"WLR_LIBINPUT_NO_DEVICES", "1"},
		{"WAYLAND_DISPLAY", "-"},
		{"DISPLAY", "-"},
		{"SWAYSOCK", "-"},
		{"LD_PRELOAD", "-"},
	};
	if (root)
		options.uid = nobody;
	sway_ = std::make_unique<SpawnedProcess>("/usr/bin/sway", std::vector<std::string>{"-c", file}, options);
	pollfd p = {fifo, POLLIN, 0};
	int n = poll_restarting(&p, 1, start_limit_ms);
	char line[512] = {};
	// One byte stays unread, so the zeroed buffer is still a terminated string when it is parsed
	// below.
	ssize_t got = n > 0 ? read_restarting(fifo, line, sizeof line - 1) : -1;
	close(fifo);
	if (got <= 0) {
		problem_ = "sway did not start";
		return;
	}
	std::istringstream words(line);
	std::string display;
	words >> swaysock_ >> display;
	// A bare name such as wayland-1 becomes runtime/wayland-1, because environment() hands out no
	// XDG_RUNTIME_DIR to find it by.
	wayland_display_ = display.empty() || display[0] == '/' ? display : runtime + "/" + display;
	if (swaysock_.empty() || wayland_display_.empty()) {
		problem_ = std::string("sway's exec said '") + line + "'";
		// ready() looks at swaysock_ alone, so a missing display must empty it too.
		swaysock_.clear();
	}
}

SwaySession::~SwaySession()
{
	// Null when the setup failed before the spawn.
	if (!sway_)
		return;
	sway_->signal(SIGTERM);
	sway_->wait(5000);
}

std::string SwaySession::why() const
{
	return problem_ + (sway_ ? "; sway said:\n" + sway_->err() : std::string());
}

int SwaySession::swaymsg(const std::vector<std::string> &args, std::string *out) const
{
	std::vector<std::string> all = {"-s", swaysock_};
	all.insert(all.end(), args.begin(), args.end());
	ProcessRun run = run_process("/usr/bin/swaymsg", all, {{"LD_PRELOAD", "-"}});
	if (out)
		*out = run.out + run.err;
	return run.status;
}

std::vector<std::pair<std::string, std::string>> SwaySession::environment() const
{
	return {{"SWAYSOCK", swaysock_},
		{"WAYLAND_DISPLAY", wayland_display_},
		{"XDG_SESSION_TYPE", "wayland"},
		{"XDG_CURRENT_DESKTOP", "sway"}};
}
