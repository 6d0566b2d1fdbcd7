// /dev/uinput tried for writing, and the places that start the bridge at login read as systemd and the session read them.
#include "pen/bridge_startup.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>


// Finds out whether the bridge could create its device and whether anything starts it at login,
// changing no setting. login_start first looks through the autostart folders, then for the unit's
// wants links on disk, and asks the user's systemd over D-Bus only when no link is found. Both
// checks return a result that carries words for the user beside its flags, so a failure is
// reported there and not thrown or printed.
const char bridge_unit[] = "pendisplay-bridge.service";
const char bridge_autostart[] = "pendisplay-bridge-autostart.desktop";

namespace {

constexpr uint64_t systemd_answer_us = 2000000;

std::string env_or(const char *name, const std::string &otherwise)
{
	// A variable set to the empty string counts as unset.
	const char *v = getenv(name);
	return v && *v ? v : otherwise;
}

std::string config_home()
{
	return env_or("XDG_CONFIG_HOME", env_or("HOME", "") + "/.config");
}

std::vector<std::string> config_dirs()
{
	std::vector<std::string> dirs;
	std::string list = env_or("XDG_CONFIG_DIRS", "/etc/xdg");
	size_t at = 0;
	// Empty parts are skipped: "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b" (4 to 6), and
	// at = 7 ends the loop.
	while (at <= list.size()) {
		size_t end = list.find(':', at);
		if (end == std::string::npos)
			end = list.size();
		if (end > at)
			dirs.push_back(list.substr(at, end - at));
		at = end + 1;
	}
	return dirs;
}

bool exists(const std::string &path)
{
	// access follows links, so a link whose target is gone counts as absent.
	return access(path.c_str(), F_OK) == 0;
}

// The link `systemctl --user enable` makes, in the user's folder or the system's.
bool wants_link()
{
	for (const std::string &dir : {config_home() + "/systemd/user", std::string("/etc/systemd/user")})
		for (const char *target : {"graphical-session.target", "default.target"})
			if (exists(dir + "/" + target + ".wants/" + bridge_unit))
				return true;
	return false;
}

// An entry hidden by Hidden=true starts nothing, wherever it stands.
bool hidden(const std::string &path)
{
	std::ifstream in(path);
	std::string line;
	// The first Hidden= line decides, and only the exact text "true" hides; a file that cannot be
	// read counts as not hidden.
	while (std::getline(in, line))
		if (line.rfind("Hidden=", 0) == 0)
			return line.substr(7) == "true";
	return false;
}

void find_autostart(LoginStart &s)
{
	std::vector<std::string> places = {config_home() + "/autostart/" + bridge_autostart};
	for (const std::string &dir : config_dirs())
		places.push_back(dir + "/autostart/" + bridge_autostart);
	// The user's folder comes first and the search stops at the first file present, even a hidden
	// one, so a hidden entry there switches off the system's.
	for (const std::string &path : places) {
		if (!exists(path))
			continue;
		s.autostart_path = path;
		s.autostart = !hidden(path);
		s.autostart_words = path + (s.autostart ? "" : " (Hidden=true: it starts nothing)");
		return;
	}
	s.autostart_words = "no " + std::string(bridge_autostart) + " in an autostart folder";
}

// What the user's systemd says of the unit's file ("enabled", "disabled",
// "masked", ...), asked over its bus as systemctl asks it; empty when it
// cannot be asked (missing: systemd knows no such unit).
std::string unit_file_state(const char *unit, bool &missing, std::string &why)
{
	sd_bus *bus = nullptr;
	int r = sd_bus_open_user(&bus);
	// sd-bus returns errors as negative errno values, hence the sign change for strerror.
	if (r < 0) {
		why = strerror(-r);
		return "";
	}
	// Two seconds at most, so a manager that does not answer cannot hold up the caller for the
	// bus's longer default.
	sd_bus_set_method_call_timeout(bus, systemd_answer_us);
	sd_bus_error error = SD_BUS_ERROR_NULL;
	sd_bus_message *reply = nullptr;
	std::string state;
	r = sd_bus_call_method(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
			       "org.freedesktop.systemd1.Manager", "GetUnitFileState", &error, &reply, "s", unit);
	const char *text = nullptr;
	// text points into the reply, so it is copied into state before the reply is released below.
	if (r >= 0 && sd_bus_message_read(reply, "s", &text) >= 0 && text)
		state = text;
	else if (r < 0) {
		missing = sd_bus_error_has_name(&error, SD_BUS_ERROR_FILE_NOT_FOUND) ||
			  sd_bus_error_has_name(&error, "org.freedesktop.systemd1.NoSuchUnit");
		why = error.message ? error.message : strerror(-r);
	}
	sd_bus_error_free(&error);
	sd_bus_message_unref(reply);
	sd_bus_flush_close_unref(bus);
	return state;
}

} // namespace

UinputAccess uinput_access()
{
	UinputAccess u;
	int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd >= 0) {
		close(fd);
		u.writable = true;
		return u;
	}
	// Saved at once, because building the string may change errno before the tests below.
	int error = errno;
	u.why = std::string("/dev/uinput: ") + strerror(error);
	if (error == ENOENT || error == ENODEV)
		u.why += ": load the uinput module ('sudo modprobe uinput')";
	u.denied = error == EACCES || error == EPERM;
	if (u.denied)
		u.why += ": install the udev rule 70-pendisplay-uinput.rules, then 'sudo udevadm control --reload && "
			 "sudo udevadm trigger --sysname-match=uinput'";
	return u;
}

LoginStart login_start()
{
	LoginStart s;
	// Runs before the early return below, so the autostart fields are filled in whichever way the
	// unit is settled.
	find_autostart(s);
	if (wants_link()) {
		s.unit_enabled = true;
		s.unit_words = "enabled";
		return s;
	}
	bool missing = false;
	std::string why;
	std::string said = unit_file_state(bridge_unit, missing, why);
	s.unit_enabled = said == "enabled" || said == "enabled-runtime" || said == "linked";
	if (!said.empty())
		s.unit_words = said;
	else if (missing)
		s.unit_words = "not installed";
	else
		s.unit_words = "cannot ask systemd's user manager (" + why + "), and no wants link";
	return s;
}
