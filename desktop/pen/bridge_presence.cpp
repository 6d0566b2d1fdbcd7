// Whether a bridge runs: a connection to its control socket and the kernel's word on who listens, never a process list.
//
// A process list would name any program called "pendisplay-tool", of any
// user, whether or not it feeds this pen; the socket is bound by the
// bridge of this node only, in a folder of this user's alone, and the
// kernel says which process holds it.
#include "pen/bridge_presence.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pen/mode_notice.h"

namespace {

BridgePresence ask(const std::string &path)
{
	BridgePresence b;
	b.socket = path;
	int fd = connect_bridge_socket(path);
	if (fd < 0 && (errno == ENOENT || errno == ECONNREFUSED)) {
		b.state = BridgePresence::none;
		b.words = "no bridge listens at " + path;
		return b;
	}
	if (fd < 0) {
		b.words = "cannot connect to " + path + ": " + strerror(errno);
		return b;
	}
	ucred who = {};
	socklen_t size = sizeof who;
	int got = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &size);
	close(fd);
	if (got != 0) {
		b.words = std::string("cannot tell who listens at ") + path + ": " + strerror(errno);
		return b;
	}
	if (who.uid != getuid() && who.uid != 0) {
		b.state = BridgePresence::other_user;
		b.words = path + " is held by uid " + std::to_string(who.uid) + ", not by this user";
		return b;
	}
	b.state = BridgePresence::running;
	b.pid = who.pid;
	b.words = "a bridge runs (process " + std::to_string(who.pid) + ", at " + path + ")";
	return b;
}

// Any bridge socket in the folder that answers; none when none does.
BridgePresence ask_any(const std::string &folder)
{
	BridgePresence found;
	found.state = BridgePresence::none;
	found.words = "no bridge listens in " + folder;
	DIR *dir = opendir(folder.c_str());
	if (!dir)
		return found;
	while (dirent *e = readdir(dir)) {
		if (strncmp(e->d_name, "bridge-", 7) != 0)
			continue;
		BridgePresence b = ask(folder + "/" + e->d_name);
		if (b.state == BridgePresence::running || found.state == BridgePresence::none)
			found = b;
		if (b.state == BridgePresence::running)
			break;
	}
	closedir(dir);
	return found;
}

} // namespace

std::string bridge_socket_folder()
{
	std::string why;
	return mode_notice_folder(why);
}

BridgePresence bridge_presence(int hidraw_fd)
{
	BridgePresence b;
	std::string folder = mode_notice_folder(b.words);
	if (folder.empty())
		return b;
	struct stat st;
	if (hidraw_fd >= 0 && fstat(hidraw_fd, &st) == 0 && S_ISCHR(st.st_mode))
		return ask(bridge_socket_path(folder, st.st_rdev));
	return ask_any(folder);
}
