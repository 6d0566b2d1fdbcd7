// A private system bus with the login1 stand-in on it, for tests of what follows a logind session.
#ifndef PENDISPLAY_TEST_LOGIN1_BED_H
#define PENDISPLAY_TEST_LOGIN1_BED_H

#include <memory>
#include <string>
#include <vector>

#include "process_run.h"
#include "temp_dir.h"

// dbus-daemon on a socket in a folder of its own and login1_standin on it
// with these sessions, the first one active. The bus's address goes into
// this process's DBUS_SYSTEM_BUS_ADDRESS, so the follower in this process
// and every child started later find it as their system bus.
class Login1Bed {
public:
	// invalidate: PropertiesChanged names Active without its value, which
	// the client then asks for (logind itself sends the value).
	explicit Login1Bed(const std::vector<std::string> &sessions, bool invalidate = false);
	~Login1Bed();
	Login1Bed(const Login1Bed &) = delete;
	Login1Bed &operator=(const Login1Bed &) = delete;

	// Both run and the stand-in owns org.freedesktop.login1.
	bool ready() const { return ready_; }
	std::string log() const;
	// The Manager's ActivateSession, as a switch of users calls it; true
	// once logind answered.
	bool activate(const std::string &id);
	// Ends the bus daemon, as when the system bus goes away.
	void stop_bus();

private:
	TempDir dir_;
	std::unique_ptr<SpawnedProcess> bus_, login1_;
	bool ready_ = false;
	std::string previous_address_;
	bool had_address_ = false;
};

// The session logind would count this process in: its cgroup's, else
// "1". The stand-in's first session takes this id.
std::string own_session_id();

#endif
