// The mode command's notice to a running bridge: an abstract unix datagram socket a pen's hidraw node names.
//
// The mode command runs in a process of its own and the device does not
// echo the command to other readers, so the bridge learns of mouse mode
// from the command itself. An abstract name needs no file to clean up and
// goes with the bridge; the sender's credentials keep other users out.
#include "pen/mode_notice.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// "\0pendisplay-bridge/MAJOR:MINOR" and its length.
socklen_t address_of(unsigned long device, sockaddr_un &a)
{
	memset(&a, 0, sizeof a);
	a.sun_family = AF_UNIX;
	int n = snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "pendisplay-bridge/%u:%u", major(device), minor(device));
	return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(n));
}

bool device_of(int hidraw_fd, unsigned long &device)
{
	struct stat st;
	if (hidraw_fd < 0 || fstat(hidraw_fd, &st) != 0 || !S_ISCHR(st.st_mode))
		return false;
	device = st.st_rdev;
	return true;
}

} // namespace

void tell_bridge_mode(int hidraw_fd, int flag)
{
	unsigned long device;
	if (!device_of(hidraw_fd, device))
		return;
	int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return;
	sockaddr_un a;
	socklen_t length = address_of(device, a);
	char mode = flag ? 'm' : 'p';
	// No bridge listening is the usual case: nothing to say.
	ssize_t ignored = sendto(fd, &mode, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&a), length);
	(void)ignored;
	close(fd);
}

ModeNotices::~ModeNotices()
{
	if (fd_ >= 0)
		close(fd_);
}

void ModeNotices::listen(int hidraw_fd)
{
	unsigned long device;
	if (!device_of(hidraw_fd, device) || (fd_ >= 0 && device == device_))
		return;
	if (fd_ >= 0)
		close(fd_);
	device_ = device;
	fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	int on = 1;
	sockaddr_un a;
	socklen_t length = address_of(device, a);
	if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
	    bind(fd_, reinterpret_cast<sockaddr *>(&a), length) != 0) {
		fprintf(stderr, "bridge: cannot listen for pendisplay-tool mode (%s); mouse mode leaves the pen's "
				"kernel nodes held back\n",
			strerror(errno));
		if (fd_ >= 0)
			close(fd_);
		fd_ = -1;
	}
}

int ModeNotices::read()
{
	char mode = 0;
	iovec io = {&mode, 1};
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
	msghdr m = {};
	m.msg_iov = &io;
	m.msg_iovlen = 1;
	m.msg_control = control;
	m.msg_controllen = sizeof control;
	if (fd_ < 0 || recvmsg(fd_, &m, MSG_DONTWAIT) != 1)
		return -1;
	cmsghdr *c = CMSG_FIRSTHDR(&m);
	if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS)
		return -1;
	ucred who;
	memcpy(&who, CMSG_DATA(c), sizeof who);
	if (who.uid != 0 && who.uid != getuid())
		return -1;
	return mode == 'm' ? 1 : mode == 'p' ? 0
					     : -1;
}
