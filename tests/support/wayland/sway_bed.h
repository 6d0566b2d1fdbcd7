// A sway session for tests, on the host and in the guest: the compositor run as an unprivileged user on headless outputs, swaymsg, and our pen client.
//
//   sway_bed::Sway sway(config, sway_bed::Seat::libinput);
//   ASSERT_TRUE(sway.up()) << sway.log();
//   sway_bed::PenClient client(sway);
//   ASSERT_TRUE(client.wait("ready")) << client.log();
//   sway.msg("input 1:2:name map_to_output HEADLESS-2");
#ifndef PENDISPLAY_TEST_SWAY_BED_H
#define PENDISPLAY_TEST_SWAY_BED_H

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process_run.h"

namespace sway_bed {

// The user the session runs as: sway refuses root.
constexpr uid_t session_uid = 65534;
constexpr gid_t session_gid = 65534;

enum class Seat {
	none,     // headless outputs only, no input: needs no seat
	libinput, // seatd-launch, and libinput's devices beside the outputs
	drm,      // seatd-launch, the outputs of the DRM device (the desktop guest's) and libinput's devices
};

class Sway {
public:
	// config: sway's whole configuration; outputs: how many headless ones;
	// runtime: the session's XDG_RUNTIME_DIR, the caller's, owned by the
	// session's user (one of its own, removed at the end, when empty).
	Sway(const std::string &config, Seat seat = Seat::none, int outputs = 2, const std::string &runtime = "");
	~Sway();
	Sway(const Sway &) = delete;
	Sway &operator=(const Sway &) = delete;

	// Waits until sway listens on its Wayland and IPC sockets.
	bool up(int timeout_ms = 30000);
	// swaymsg COMMAND; false (reply in log) when sway refuses it.
	bool msg(const std::string &command, std::string *reply = nullptr);
	// swaymsg -t TYPE -r: the raw JSON reply.
	std::string query(const std::string &type);
	std::string log() const;
	// sway's whole debug log (log() keeps its end).
	std::string debug_log() const { return process_ ? process_->err() : ""; }
	// What sway gives its clients: XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK.
	std::map<std::string, std::string> environment() const;
	// The same as a login manager's session has it: XDG_SESSION_TYPE and
	// XDG_CURRENT_DESKTOP too.
	std::map<std::string, std::string> login_environment() const;
	// The Wayland socket's whole path, found without XDG_RUNTIME_DIR.
	std::string wayland_display() const { return runtime_ + "/" + wayland_display_; }
	const std::string &runtime_dir() const { return runtime_; }
	bool alive() { return process_ && process_->running(); }

private:
	std::string runtime_;
	bool own_runtime_ = true;
	std::string wayland_display_, swaysock_;
	std::unique_ptr<SpawnedProcess> process_;
	std::string msg_log_;
};

// "tool motion NAME X Y" and "pointer motion NAME X Y" (also "pointer enter").
struct Landing {
	std::string output;
	double x = 0, y = 0;
};
std::optional<Landing> landing(const std::string &line);

// "output NAME X Y W H".
struct OutputPlace {
	std::string name;
	int x = 0, y = 0, width = 0, height = 0;
};
std::optional<OutputPlace> output_place(const std::string &line);

// The pen client (tests/support/wayland/pen_client), its lines read as they
// come: under sway, or in this process's own session (KWin's or mutter's in
// the guest).
class PenClient {
public:
	// In this process's environment, as this user.
	PenClient();
	// In sway's session, as its user.
	explicit PenClient(const Sway &sway);
	// Every line so far.
	std::vector<std::string> lines() const;
	// Waits for a line that starts with prefix, among the lines after the
	// cursor; moves the cursor past it. nullopt after timeout_ms or once the
	// client ended.
	std::optional<std::string> wait(const std::string &prefix, int timeout_ms = 20000);
	// Lines after the cursor, without waiting or moving it.
	std::vector<std::string> pending() const;
	void skip_to_end() { cursor_ = lines().size(); }
	// The lines the last wait went past, the one it found included.
	std::vector<std::string> since_mark() const;
	// The next tool motion (or pointer motion) after the cursor.
	std::optional<Landing> next_landing(const std::string &kind, int timeout_ms = 20000);
	// Every output the client has placed, by its latest line.
	std::vector<OutputPlace> outputs() const;
	// What the tool did at each point send(i) put it on, i from 0 to
	// count - 1: the lines from the point's first until none came for half
	// a second. The compositors do not keep libinput's frames (sway sends
	// the tool out and in again at the first touch, KWin's tip up comes
	// without a motion), so a point's lines are told by when they come.
	struct ToolPoint {
		bool down = false, up = false;
		long pressure = 0; // the highest of the point's, of 65535
	};
	std::vector<ToolPoint> tool_points(size_t count, const std::function<void(size_t)> &send);
	std::string log() const;
	bool running() { return process_.running(); }

private:
	SpawnedProcess process_;
	size_t cursor_ = 0;
	size_t mark_ = 0;
};

// What a session needs in the guest, made once: the session's user in
// /etc/passwd, a running systemd-udevd (libinput takes only the devices
// udev has recorded), Xwayland's socket folder. false, and why, when
// something is missing.
bool prepare_guest(std::string &why);

// The display Xwayland listens on (":0"), once its socket is there; "" when
// none came within timeout_ms.
std::string wait_for_x_display(const Sway &sway, int timeout_ms);
// Runs a program as the session's user with the display; its output and errors.
std::string run_as_session_user(const Sway &sway, const std::vector<std::string> &argv,
				const std::string &display, int *status = nullptr);
// xhost +si:localuser:root from the session's user: Xwayland lets in only
// its own user.
bool allow_root_on(const Sway &sway, const std::string &display, std::string &said);

} // namespace sway_bed

#endif
