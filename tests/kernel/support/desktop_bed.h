// A Wayland desktop in the guest for tests: the seat and buses, KWin or mutter on the DRM device, a tablet; the pen client is sway_bed.h's.
//
//   desktop_bed::Session session;                 // udevd, buses, logind (once a boot)
//   desktop_bed::Compositor kwin(desktop_bed::Kind::kwin);
//   ASSERT_TRUE(kwin.up()) << kwin.log();
//   sway_bed::PenClient client;
//   ASSERT_TRUE(client.wait("ready")) << client.log();
#ifndef PENDISPLAY_KERNEL_DESKTOP_BED_H
#define PENDISPLAY_KERNEL_DESKTOP_BED_H

#include <memory>
#include <string>
#include <vector>

#include "process_run.h"
#include "sway_bed.h"
#include "bridge/uinput_tablet.h"

namespace desktop_bed {

// What a session's programs find in their environment once the seat is
// up: XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_ID, XDG_SEAT,
// WAYLAND_DISPLAY. Set in this process by Session.
class Session {
public:
	Session();
	bool up() const { return up_; }
	std::string log() const;

private:
	bool up_ = false;
};

enum class Kind { kwin,
		  mutter };

// The compositor on the guest's virtio-gpu device; stopped at the end.
class Compositor {
public:
	// xwayland: with Xwayland beside, for the library's xrandr.
	explicit Compositor(Kind kind, bool xwayland = false);
	~Compositor();
	Compositor(const Compositor &) = delete;
	Compositor &operator=(const Compositor &) = delete;
	// Waits until it serves its D-Bus interfaces and its Wayland socket.
	bool up(int timeout_ms = 90000);
	std::string log() const;

private:
	bool socket_made(int timeout_ms) const;
	Kind kind_;
	std::unique_ptr<SpawnedProcess> process_;
};

// A tablet of the bridge's own kind (tools/pendisplay-tool/bridge's uinput
// device): ABS_X and ABS_Y 0..max, a point written as the bridge writes one.
class Tablet {
public:
	Tablet(uint16_t vendor, uint16_t product, int max = 9999);
	bool ok() const { return device_.created(); }
	const std::string &error() const { return error_; }
	std::string devnode() const { return device_.devnode(); }
	int max() const { return max_; }
	// A stroke: proximity in, touching moves through each point, lift,
	// proximity out.
	bool stroke(const std::vector<std::pair<int, int>> &points);
	// Hovering moves through each point, then proximity out.
	bool hover(const std::vector<std::pair<int, int>> &points);
	// Proximity in at the point, touching there with this pressure (of
	// pressure_max()), lift, proximity out.
	bool press(int x, int y, int pressure);
	int pressure_max() const { return 1023; }

private:
	UinputTablet device_;
	std::string error_;
	int max_;
};

// Points DISPLAY and XAUTHORITY at the compositor's Xwayland once xrandr
// answers there; false when it does not within timeout_ms.
bool use_xwayland(int timeout_ms = 30000);

// Runs a shell command in the guest; true when it exits with 0.
bool run(const std::string &command);
// Runs a shell command in the guest; what it printed.
std::string output_of(const std::string &command);

} // namespace desktop_bed

#endif
