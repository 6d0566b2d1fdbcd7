// The mode command's notice to a running bridge: a seqpacket socket in the user's runtime folder, named for the pen's hidraw node.
//
// The mode command runs in a process of its own and the device does not
// echo the command to other readers, so the bridge learns of mouse mode
// from the command itself. The socket lives in a folder of the user's
// alone, so no other user can bind its name first; both ends still check
// the other's uid, never its group, and the bridge answers each notice, so
// that the command can say whether a bridge took it.
#include "pen/mode_notice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char taken_byte = 'k', refused_byte = 'r';
// How long the bridge waits for the byte of a sender that connected, and
// the sender for the bridge's answer.
constexpr int byte_ms = 500, answer_ms = 2000;

bool device_of(int hidraw_fd, unsigned long &device)
{
	struct stat st;
	if (hidraw_fd < 0 || fstat(hidraw_fd, &st) != 0 || !S_ISCHR(st.st_mode))
		return false;
	device = st.st_rdev;
	return true;
}

// A folder of this user's alone: ours, no one else may enter or write it.
std::string not_ours(const std::string &dir)
{
	struct stat st;
	if (lstat(dir.c_str(), &st) != 0)
		return dir + ": " + strerror(errno);
	if (!S_ISDIR(st.st_mode))
		return dir + " is not a folder";
	if (st.st_uid != getuid())
		return dir + " belongs to uid " + std::to_string(st.st_uid) + ", not to this user";
	if (st.st_mode & 077)
		return dir + " is open to others (mode 0" + std::to_string((st.st_mode >> 6) & 7) +
		       std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ", not 0700)";
	return "";
}

bool may_talk(uid_t uid) { return uid == getuid() || uid == 0; }

uid_t peer_uid(int fd)
{
	ucred who = {};
	socklen_t size = sizeof who;
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &size) != 0)
		return uid_t(-1);
	return who.uid;
}

bool fill_address(const std::string &path, sockaddr_un &a)
{
	memset(&a, 0, sizeof a);
	a.sun_family = AF_UNIX;
	if (path.size() >= sizeof a.sun_path)
		return false;
	memcpy(a.sun_path, path.c_str(), path.size());
	return true;
}

std::string socket_path(const std::string &folder, unsigned long device)
{
	return folder + "/bridge-" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Connects to the socket at path: its descriptor, or -1 with errno.
int connect_to(const std::string &path)
{
	sockaddr_un a;
	if (!fill_address(path, a)) {
		errno = ENAMETOOLONG;
		return -1;
	}
	int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
	if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
		return fd;
	int error = errno;
	if (fd >= 0)
		close(fd);
	errno = error;
	return -1;
}

bool wait_readable(int fd, int ms)
{
	pollfd p = {fd, POLLIN, 0};
	int n;
	while ((n = poll(&p, 1, ms)) < 0 && errno == EINTR)
		;
	return n > 0;
}

// The pid of a bridge that listens at path already, 0 for none. A socket
// of this process's own (one an exec carried) is none: the bridge takes
// its name again.
pid_t listener_at(const std::string &path)
{
	int other = connect_to(path);
	if (other < 0)
		return 0;
	ucred who = {};
	socklen_t size = sizeof who;
	bool known = getsockopt(other, SOL_SOCKET, SO_PEERCRED, &who, &size) == 0;
	close(other);
	if (!known || !may_talk(who.uid) || who.pid == getpid())
		return 0;
	return who.pid;
}

// Two bridges that attach at once would each find the name free, and the
// second would unlink the first's socket: the look and the bind are made
// under a lock on the folder.
int lock_folder(const std::string &folder)
{
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	while (flock(fd, LOCK_EX) != 0)
		if (errno != EINTR) {
			close(fd);
			return -1;
		}
	return fd;
}

} // namespace

std::string mode_notice_folder(std::string &why)
{
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	bool set = runtime && *runtime;
	std::string dir = set ? runtime : "/run/user/" + std::to_string(getuid());
	std::string problem = not_ours(dir);
	if (!problem.empty()) {
		why = set ? "XDG_RUNTIME_DIR " + problem : "XDG_RUNTIME_DIR is not set, and " + problem;
		return "";
	}
	return dir + "/pendisplay";
}

ModeNoticeResult tell_bridge_mode(int hidraw_fd, int flag)
{
	ModeNoticeResult r;
	unsigned long device;
	if (!device_of(hidraw_fd, device))
		return r;
	std::string why;
	std::string folder = mode_notice_folder(why);
	if (folder.empty()) {
		r.outcome = ModeNoticeResult::not_sent;
		r.words = why;
		return r;
	}
	std::string path = socket_path(folder, device);
	int fd = connect_to(path);
	if (fd < 0 && (errno == ENOENT || errno == ECONNREFUSED)) {
		r.outcome = ModeNoticeResult::no_bridge;
		r.words = "none listens at " + path;
		return r;
	}
	r.outcome = ModeNoticeResult::refused;
	if (fd < 0) {
		r.words = "cannot connect to " + path + ": " + strerror(errno);
		return r;
	}
	uid_t listener = peer_uid(fd);
	char mode = flag ? 'm' : 'p', answer = 0;
	if (!may_talk(listener))
		r.words = path + " is held by uid " + std::to_string(listener) + ", not by this user: nothing sent";
	else if (send(fd, &mode, 1, MSG_NOSIGNAL) != 1)
		r.words = std::string("cannot send to ") + path + ": " + strerror(errno);
	else if (!wait_readable(fd, answer_ms) || recv(fd, &answer, 1, MSG_DONTWAIT) != 1)
		r.words = "the bridge at " + path + " did not answer";
	else if (answer != taken_byte)
		r.words = "the bridge at " + path + " refused it";
	else
		r.outcome = ModeNoticeResult::taken;
	close(fd);
	return r;
}

ModeNotices::~ModeNotices() { close_socket(); }

void ModeNotices::close_socket()
{
	if (fd_ < 0)
		return;
	close(fd_);
	fd_ = -1;
	unlink(path_.c_str());
}

pid_t ModeNotices::listen(int hidraw_fd)
{
	unsigned long device;
	if (!device_of(hidraw_fd, device) || (fd_ >= 0 && device == device_))
		return 0;
	close_socket();
	device_ = device;
	std::string why;
	std::string folder = mode_notice_folder(why);
	if (!folder.empty() && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		why = folder + ": " + strerror(errno);
	else if (!folder.empty())
		why = not_ours(folder);
	std::string path = folder.empty() ? "" : socket_path(folder, device);
	int lock = why.empty() ? lock_folder(folder) : -1;
	pid_t other = why.empty() ? listener_at(path) : 0;
	if (other > 0) {
		close(lock);
		return other;
	}
	sockaddr_un a;
	if (why.empty() && !fill_address(path, a))
		why = path + " is too long a name for a socket";
	// What is left of a bridge that ended without removing its socket.
	if (why.empty())
		unlink(path.c_str());
	int fd = why.empty() ? socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
	if (why.empty() &&
	    (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0))
		why = "cannot listen at " + path + ": " + strerror(errno);
	if (lock >= 0)
		close(lock);
	if (!why.empty()) {
		fprintf(stderr,
			"bridge: cannot listen for pendisplay-tool mode (%s); mouse mode leaves the pen's kernel nodes "
			"held back\n",
			why.c_str());
		if (fd >= 0)
			close(fd);
		return 0;
	}
	fd_ = fd;
	path_ = path;
	return 0;
}

int ModeNotices::read()
{
	int peer = fd_ < 0 ? -1 : accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
	if (peer < 0)
		return -1;
	char mode = 0;
	bool ours = may_talk(peer_uid(peer));
	// The byte is read whoever sent it: a socket closed with a byte still
	// unread resets its peer, whose read then loses the answer.
	bool got = wait_readable(peer, byte_ms) && recv(peer, &mode, 1, MSG_DONTWAIT) == 1;
	int result = !ours || !got ? -1 : mode == 'm' ? 1
				  : mode == 'p'       ? 0
						      : -1;
	char answer = result < 0 ? refused_byte : taken_byte;
	ssize_t ignored = send(peer, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
	(void)ignored;
	close(peer);
	return result;
}

std::string bridge_socket_path(const std::string &folder, unsigned long device)
{
	return socket_path(folder, device);
}

int connect_bridge_socket(const std::string &path)
{
	return connect_to(path);
}
