// A Wayland desktop in the guest for tests: the seat and buses, KWin or mutter on the DRM device, a tablet; the pen client is sway_bed.h's.
#include "desktop_bed.h"

#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "output_capture.h"

namespace desktop_bed {

namespace {

using Clock = std::chrono::steady_clock;

const char runtime_dir[] = "/run/user/0";

std::map<std::string, std::string> compositor_environment()
{
	// The compositor makes the socket it names; a client's WAYLAND_DISPLAY
	// would make it look for a parent compositor.
	return {{"WAYLAND_DISPLAY", "-"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"QT_LOGGING_RULES", "*.debug=false"}};
}

} // namespace

bool use_xwayland(int timeout_ms)
{
	// mutter writes Xwayland's cookie into a file of the runtime folder;
	// KWin's Xwayland takes its own user's clients without one.
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
		glob_t found = {};
		if (glob("/run/user/0/.mutter-Xwaylandauth.*", 0, nullptr, &found) == 0)
			setenv("XAUTHORITY", found.gl_pathv[0], 1);
		globfree(&found);
		setenv("DISPLAY", ":0", 1);
		if (access("/tmp/.X11-unix/X0", F_OK) == 0 && run("xrandr >/dev/null 2>&1"))
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
	}
	return false;
}

bool run(const std::string &command)
{
	fflush(nullptr);
	return system(command.c_str()) == 0;
}

Session::Session()
{
	setenv("XDG_RUNTIME_DIR", runtime_dir, 1);
	setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus", 1);
	setenv("XDG_SESSION_ID", "1", 1);
	setenv("XDG_SEAT", "seat0", 1);
	setenv("XDG_SESSION_TYPE", "wayland", 1);
	setenv("WAYLAND_DISPLAY", "wayland-0", 1);
	mkdir("/tmp/desktop", 0755);
	up_ = run(std::string(PENDISPLAY_DESKTOP_SESSION) + " 2>>/tmp/desktop/session.err");
}

std::string Session::log() const
{
	std::string out;
	for (const char *name : {"session.err", "udevd.log", "logind.log"})
		out += std::string("--- /tmp/desktop/") + name + "\n" + read_file(std::string("/tmp/desktop/") + name);
	return out;
}

Compositor::Compositor(Kind kind, bool xwayland) : kind_(kind)
{
	SpawnOptions options;
	options.settings = compositor_environment();
	options.stdout_path = options.stderr_path =
		kind == Kind::kwin ? "/tmp/desktop/kwin.log" : "/tmp/desktop/mutter.log";
	if (kind == Kind::kwin)
		process_ = std::make_unique<SpawnedProcess>(
			"/usr/bin/kwin_wayland",
			xwayland ? std::vector<std::string>{"--drm", "--no-lockscreen", "--no-global-shortcuts", "--xwayland"}
				 : std::vector<std::string>{"--drm", "--no-lockscreen", "--no-global-shortcuts"},
			options);
	else
		process_ = std::make_unique<SpawnedProcess>(
			"/usr/bin/mutter",
			xwayland ? std::vector<std::string>{"--wayland", "--display-server"}
				 : std::vector<std::string>{"--wayland", "--display-server", "--no-x11"},
			options);
}

Compositor::~Compositor()
{
	process_->signal(SIGTERM);
	if (process_->wait(20000) < 0) {
		process_->signal(SIGKILL);
		process_->wait(5000);
	}
	// The next compositor of the boot takes the same socket and DRM device.
	unlink("/run/user/0/wayland-0");
	unlink("/run/user/0/wayland-0.lock");
}

// The compositor's Wayland socket, which it may make after it owns its
// bus names: a client started before would find no display.
bool Compositor::socket_made(int timeout_ms) const
{
	std::string socket = std::string(getenv("XDG_RUNTIME_DIR")) + "/" + getenv("WAYLAND_DISPLAY");
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
		if (access(socket.c_str(), F_OK) == 0)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return false;
}

bool Compositor::up(int timeout_ms)
{
	const char *name = kind_ == Kind::kwin ? "org.kde.KWin" : "org.gnome.Mutter.InputMapping";
	std::string wait = "gdbus wait --session --timeout " + std::to_string(timeout_ms / 1000) + " " + name;
	if (!run(wait) || !socket_made(timeout_ms))
		return false;
	// mutter owns its names before its outputs are set up.
	if (kind_ == Kind::mutter)
		return run("gdbus wait --session --timeout 60 org.gnome.Mutter.DisplayConfig");
	// KWin owns its name before it serves its clients; its input devices
	// answer once its outputs and seat are up.
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
		if (run("gdbus call --session -d org.kde.KWin -o /org/kde/KWin/InputDevice -m "
			"org.freedesktop.DBus.Properties.Get org.kde.KWin.InputDeviceManager devicesSysNames "
			">/dev/null 2>&1"))
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
	}
	return false;
}

std::string Compositor::log() const
{
	return read_file(kind_ == Kind::kwin ? "/tmp/desktop/kwin.log" : "/tmp/desktop/mutter.log");
}

Tablet::Tablet(uint16_t vendor, uint16_t product, int max) : max_(max)
{
	TabletAxes axes;
	axes.x_max = axes.y_max = max;
	axes.x_resolution = axes.y_resolution = nominal_resolution;
	axes.pressure_max = 1023;
	device_.create(axes, vendor, product, error_);
}

namespace {

PenFrame frame(std::initializer_list<std::tuple<uint16_t, uint16_t, int32_t>> events)
{
	PenFrame f;
	for (auto [type, code, value] : events)
		f.add(type, code, value);
	f.add(EV_SYN, SYN_REPORT, 0);
	return f;
}

} // namespace

bool Tablet::stroke(const std::vector<std::pair<int, int>> &points)
{
	if (points.empty())
		return false;
	auto [x0, y0] = points.front();
	bool ok = device_.write(frame({{EV_KEY, BTN_TOOL_PEN, 1}, {EV_ABS, ABS_X, x0}, {EV_ABS, ABS_Y, y0}}));
	ok = ok && device_.write(frame({{EV_KEY, BTN_TOUCH, 1}, {EV_ABS, ABS_PRESSURE, 512}}));
	for (auto [x, y] : points)
		ok = ok && device_.write(frame({{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}}));
	ok = ok && device_.write(frame({{EV_KEY, BTN_TOUCH, 0}, {EV_ABS, ABS_PRESSURE, 0}}));
	ok = ok && device_.write(frame({{EV_KEY, BTN_TOOL_PEN, 0}}));
	return ok;
}

bool Tablet::hover(const std::vector<std::pair<int, int>> &points)
{
	if (points.empty())
		return false;
	auto [x0, y0] = points.front();
	bool ok = device_.write(frame({{EV_KEY, BTN_TOOL_PEN, 1}, {EV_ABS, ABS_X, x0}, {EV_ABS, ABS_Y, y0}}));
	for (auto [x, y] : points)
		ok = ok && device_.write(frame({{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}}));
	return ok && device_.write(frame({{EV_KEY, BTN_TOOL_PEN, 0}}));
}

} // namespace desktop_bed
