// Whether a bridge runs, asked of its socket: the bridge's own listener found with its pid, a dead socket, another user's, no folder.
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pen/bridge_presence.h"
#include "pen/mode_notice.h"
#include "temp_dir.h"

namespace {

constexpr uid_t other_uid = 65534;

// A runtime folder of the test's own; /dev/null (1:3) stands for the pen's
// node, a character device as hidraw's are.
class PresenceBed {
public:
	PresenceBed()
	{
		chmod(runtime_.path().c_str(), 0700);
		setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
		node_ = open("/dev/null", O_RDWR | O_CLOEXEC);
	}
	~PresenceBed()
	{
		close(node_);
		unsetenv("XDG_RUNTIME_DIR");
	}
	int node() const { return node_; }
	std::string folder() const { return runtime_.path() + "/pendisplay"; }
	std::string socket() const { return folder() + "/bridge-1:3"; }
	const std::string &runtime() const { return runtime_.path(); }

private:
	TempDir runtime_;
	int node_ = -1;
};

sockaddr_un address_of(const std::string &path)
{
	sockaddr_un a = {};
	a.sun_family = AF_UNIX;
	strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
	return a;
}

// Async-signal-safe: the child of a fork binds with it.
int bound_socket(const sockaddr_un &a)
{
	int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
	if (bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

} // namespace

TEST(BridgePresence, FindsTheBridgesOwnListenerAndItsPid)
{
	PresenceBed bed;
	BridgePresence before = bridge_presence(bed.node());
	EXPECT_EQ(before.state, BridgePresence::none) << before.words;
	EXPECT_EQ(before.words, "no bridge listens at " + bed.socket());
	{
		ModeNotices notices;
		notices.listen(bed.node());
		ASSERT_GE(notices.fd(), 0);
		BridgePresence b = bridge_presence(bed.node());
		EXPECT_EQ(b.state, BridgePresence::running) << b.words;
		EXPECT_EQ(b.pid, getpid());
		EXPECT_EQ(b.socket, bed.socket());
		// With no node of its own (the virtual digitizer's, or none), any
		// bridge of this user's answers.
		EXPECT_EQ(bridge_presence(-1).state, BridgePresence::running);
	}
	EXPECT_EQ(bridge_presence(bed.node()).state, BridgePresence::none) << "its socket went with it";
	EXPECT_EQ(bridge_socket_folder(), bed.folder());
}

// A socket left by a bridge that died is no bridge; one of another user's
// is not this user's bridge; a runtime folder open to others holds none.
TEST(BridgePresence, TellsADeadSocketAnotherUsersAndNoFolderApart)
{
	PresenceBed bed;
	ASSERT_EQ(mkdir(bed.folder().c_str(), 0700), 0);
	const sockaddr_un at = address_of(bed.socket());
	int dead = bound_socket(at);
	ASSERT_GE(dead, 0);
	close(dead);
	BridgePresence stale = bridge_presence(bed.node());
	EXPECT_EQ(stale.state, BridgePresence::none) << stale.words;
	unlink(bed.socket().c_str());

	// The other user listens at the name, reached through a slip in the
	// folders' modes.
	chmod(bed.runtime().c_str(), 0711);
	chmod(bed.folder().c_str(), 0777);
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	fflush(stdout);
	pid_t other = fork();
	if (other == 0) {
		if (setgroups(0, nullptr) != 0 || setgid(0) != 0 || setuid(other_uid) != 0)
			_exit(100);
		int fd = bound_socket(at);
		char byte = fd >= 0 && listen(fd, 4) == 0 ? 'y' : 'n';
		if (write(ready[1], &byte, 1) != 1)
			_exit(101);
		pause();
		_exit(0);
	}
	close(ready[1]);
	char byte = 0;
	ASSERT_EQ(read(ready[0], &byte, 1), 1);
	close(ready[0]);
	chmod(bed.runtime().c_str(), 0700);
	EXPECT_EQ(byte, 'y');
	BridgePresence theirs = bridge_presence(bed.node());
	EXPECT_EQ(theirs.state, BridgePresence::other_user) << theirs.words;
	EXPECT_EQ(theirs.words, bed.socket() + " is held by uid 65534, not by this user");
	kill(other, SIGKILL);
	waitpid(other, nullptr, 0);
	unlink(bed.socket().c_str());

	chmod(bed.runtime().c_str(), 0755);
	BridgePresence open_folder = bridge_presence(bed.node());
	EXPECT_EQ(open_folder.state, BridgePresence::unknown);
	EXPECT_NE(open_folder.words.find("is open to others (mode 0755, not 0700)"), std::string::npos) << open_folder.words;
	chmod(bed.runtime().c_str(), 0700);
}
