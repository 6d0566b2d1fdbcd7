// A private system bus with the login1 stand-in on it: dbus-daemon with a configuration of its own, the stand-in, ActivateSession.
#include "login1_bed.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

namespace {

// Anyone may own and call anything: the bus serves one test.
const char config[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// Checks for existence only, not content, every 10 ms; a timeout of 10000 allows 1000 looks.
bool wait_for_file(const std::string &path, int timeout_ms)
{
	for (int waited = 0; waited < timeout_ms; waited += 10) {
		if (access(path.c_str(), F_OK) == 0)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

} // namespace

// Passing 0 asks about the calling process. The library allocates the id, so it is copied and
// freed here.
std::string own_session_id()
{
	char *id = nullptr;
	if (sd_pid_get_session(0, &id) < 0 || !id)
		return "1";
	std::string s = id;
	free(id);
	return s;
}

Login1Bed::Login1Bed(const std::vector<std::string> &sessions, bool invalidate)
{
	std::string socket = dir_.path() + "/system_bus_socket";
	std::string text = config;
	// 8 is the length of "@SOCKET@".
	text.replace(text.find("@SOCKET@"), 8, socket);
	std::string file = dir_.path() + "/system-bus.conf";
	std::ofstream(file) << text;
	if (const char *was = getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
		had_address_ = true;
		previous_address_ = was;
	}
	setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
	bus_ = std::make_unique<SpawnedProcess>("/usr/bin/dbus-daemon",
						std::vector<std::string>{"--config-file=" + file, "--nofork", "--nopidfile"});
	if (!wait_for_file(socket, 10000))
		return;
	std::string ready = dir_.path() + "/login1-ready";
	// sessions must not be empty, since front() names the active one.
	std::vector<std::string> args = {"--ready", ready, "--active", sessions.front()};
	if (invalidate)
		args.push_back("--invalidate");
	args.insert(args.end(), sessions.begin(), sessions.end());
	login1_ = std::make_unique<SpawnedProcess>(PENDISPLAY_LOGIN1_STANDIN, args);
	ready_ = wait_for_file(ready, 10000);
}

Login1Bed::~Login1Bed()
{
	if (login1_)
		login1_->stop();
	if (bus_)
		bus_->stop();
	// The flag tells a variable that was unset from one that was set but empty.
	if (had_address_)
		setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_address_.c_str(), 1);
	else
		unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

std::string Login1Bed::log() const
{
	return "dbus-daemon: " + (bus_ ? bus_->err() : std::string("not started")) +
	       "\nlogin1_standin: " + (login1_ ? login1_->err() : std::string("not started"));
}

bool Login1Bed::activate(const std::string &id)
{
	sd_bus *bus = nullptr;
	if (sd_bus_open_system(&bus) < 0)
		return false;
	sd_bus_error error = SD_BUS_ERROR_NULL;
	int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
				   "org.freedesktop.login1.Manager", "ActivateSession", &error, nullptr, "s", id.c_str());
	sd_bus_error_free(&error);
	sd_bus_flush_close_unref(bus);
	return r >= 0;
}

void Login1Bed::stop_bus()
{
	if (bus_)
		bus_->stop();
}
