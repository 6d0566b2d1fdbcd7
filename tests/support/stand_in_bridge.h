// A bridge's control socket held by the test, bound and listening as a running bridge holds it, for doctor and the window to find.
#ifndef PENDISPLAY_TESTS_STAND_IN_BRIDGE_H
#define PENDISPLAY_TESTS_STAND_IN_BRIDGE_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

// The kernel queues each connection until it is taken: a test that lets
// more than a few come takes them (fd() is readable then) or they wait.
class StandInBridge {
public:
	explicit StandInBridge(const std::string &path) : path_(path)
	{
		fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		sockaddr_un a = {};
		a.sun_family = AF_UNIX;
		strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
		listening_ = bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(fd_, 8) == 0;
	}
	~StandInBridge()
	{
		close(fd_);
		unlink(path_.c_str());
	}
	StandInBridge(const StandInBridge &) = delete;
	StandInBridge &operator=(const StandInBridge &) = delete;
	bool listening() const { return listening_; }
	int fd() const { return fd_; }
	// Takes a connection that came and closes it, as the bridge does with
	// one that sends nothing.
	void take()
	{
		int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
		if (peer >= 0)
			close(peer);
	}

private:
	std::string path_;
	int fd_ = -1;
	bool listening_ = false;
};

#endif
