// The bridge's own logind session: whether it is the seat's active one, followed on the system bus.
#ifndef PENDISPLAY_TOOL_BRIDGE_SESSION_FOLLOWER_H
#define PENDISPLAY_TOOL_BRIDGE_SESSION_FOLLOWER_H

#include <string>

#include <systemd/sd-bus.h>

// With two users logged in on one seat, only the active session's user
// may have the pen: logind takes the hidraw node's access from the other,
// but a descriptor opened before keeps reading. The follower asks logind
// for this process's session (its own, else XDG_SESSION_ID, else the
// user's display session) and follows the session's Active property
// through PropertiesChanged on one system bus connection, a descriptor to
// poll: nothing wakes while the session stays as it is.
class SessionFollower {
public:
	SessionFollower() = default;
	~SessionFollower();
	SessionFollower(const SessionFollower &) = delete;
	SessionFollower &operator=(const SessionFollower &) = delete;

	// Finds the session and reads Active; false, with why, when there is
	// no session or logind does not answer (then nothing is followed).
	bool open(std::string &why);
	bool following() const { return bus_ != nullptr; }
	// The session's id and its object path, as logind names them.
	const std::string &id() const { return id_; }
	const std::string &path() const { return path_; }
	// Active without a session followed: the bridge keeps the pen.
	bool active() const { return active_; }

	// The bus connection to poll (-1 when none) and the events it waits for.
	int fd() const;
	short events() const;
	// Reads what came on the bus; true when Active changed. A bus that
	// went away ends the following (why says so), and the session counts
	// as active again.
	bool changed(std::string &why);

private:
	static int on_properties_changed(sd_bus_message *m, void *self, sd_bus_error *error);
	bool read_active();
	void close();

	sd_bus *bus_ = nullptr;
	sd_bus_slot *match_ = nullptr;
	std::string id_, path_;
	bool active_ = true;
};

#endif
