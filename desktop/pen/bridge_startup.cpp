// /dev/uinput tried for writing, and the places that start the bridge at login read as systemd and the session read them.
#include "pen/bridge_startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "pen/shell_run.h"

const char bridge_unit[] = "pendisplay-bridge.service";
const char bridge_autostart[] = "pendisplay-bridge-autostart.desktop";

namespace {

constexpr int systemctl_ms = 2000;

std::string env_or(const char *name, const std::string &otherwise)
{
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
	find_autostart(s);
	if (wants_link()) {
		s.unit_enabled = true;
		s.unit_words = "enabled";
		return s;
	}
	ShellRun r = run_shell(std::string("systemctl --user is-enabled ") + bridge_unit, "", systemctl_ms);
	std::string said = r.out.substr(0, r.out.find('\n'));
	s.unit_enabled = r.status == 0 && (said == "enabled" || said == "enabled-runtime" || said == "linked");
	if (!said.empty())
		s.unit_words = said == "not-found" ? "not installed" : said;
	else if (r.err.find("No such file") != std::string::npos)
		s.unit_words = "not installed";
	else
		s.unit_words = "cannot ask systemctl --user (" + (r.err.empty() ? std::string("no answer") : r.err.substr(0, r.err.find('\n'))) + "), and no wants link";
	return s;
}
