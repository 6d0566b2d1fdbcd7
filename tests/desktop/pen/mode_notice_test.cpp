// The mode notice between pendisplay-tool mode and the bridge: its folder, its answer, and other users kept out.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "pen/mode_notice.h"
#include "process_run.h"
#include "temp_dir.h"

namespace {

// The other user of the tests: nobody, in the bridge's own group (root's),
// so that only a check of the uid keeps it out.
constexpr uid_t other_uid = 65534;

// A runtime folder of this user's for the test, and /dev/null standing for
// the pen's node (a character device, as hidraw's are).
class NoticeBed {
public:
	NoticeBed()
	{
		chmod(runtime_.path().c_str(), 0700);
		saved_ = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
		setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
		node_ = open("/dev/null", O_RDWR | O_CLOEXEC);
	}
	~NoticeBed()
	{
		close(node_);
		if (saved_.empty())
			unsetenv("XDG_RUNTIME_DIR");
		else
			setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
	}
	int node() const { return node_; }
	std::string folder() const { return runtime_.path() + "/pendisplay"; }
	// /dev/null is 1:3.
	std::string socket() const { return folder() + "/bridge-1:3"; }
	// Lets the other user reach the socket, as a planted slip in the
	// folder's rule would.
	void open_to_others() const
	{
		chmod(runtime_.path().c_str(), 0711);
		chmod(folder().c_str(), 0777);
		chmod(socket().c_str(), 0777);
	}
	void close_to_others() const { chmod(runtime_.path().c_str(), 0700); }
	const std::string &runtime() const { return runtime_.path(); }

private:
	TempDir runtime_;
	std::string saved_;
	int node_ = -1;
};

// Runs body in a child as the other user in root's group: its exit status.
template <typename Body> int as_other_user(Body body)
{
	pid_t pid = fork();
	if (pid == 0) {
		if (setgroups(0, nullptr) != 0 || setgid(0) != 0 || setuid(other_uid) != 0)
			_exit(100);
		_exit(body());
	}
	return wait_for_exit(pid);
}

// The bridge's side on a thread: the mode of the one notice it is sent.
int bridge_reads(ModeNotices &notices)
{
	pollfd p = {notices.fd(), POLLIN, 0};
	if (poll(&p, 1, 10000) <= 0)
		return -2;
	return notices.read();
}

// The other user's notice through the socket: the bridge's answer byte, 0
// for none.
int send_as_other_user(const std::string &path)
{
	int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
	sockaddr_un a = {};
	a.sun_family = AF_UNIX;
	strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
	if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
		return 101;
	char mode = 'm', answer = 0;
	// The bridge may answer and hang up before the byte is sent.
	ssize_t sent = send(fd, &mode, 1, MSG_NOSIGNAL);
	(void)sent;
	pollfd p = {fd, POLLIN, 0};
	if (poll(&p, 1, 10000) <= 0 || recv(fd, &answer, 1, 0) != 1)
		return 0;
	return answer;
}

} // namespace

TEST(ModeNotice, TheBridgeTakesItsUsersNotice)
{
	NoticeBed bed;
	ModeNotices notices;
	notices.listen(bed.node());
	ASSERT_GE(notices.fd(), 0);
	struct stat st;
	ASSERT_EQ(stat(bed.folder().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	for (int flag : {1, 0}) {
		int read = -3;
		std::thread bridge([&] { read = bridge_reads(notices); });
		ModeNoticeResult told = tell_bridge_mode(bed.node(), flag);
		bridge.join();
		EXPECT_EQ(told.outcome, ModeNoticeResult::taken) << told.words;
		EXPECT_EQ(read, flag);
	}
}

TEST(ModeNotice, SaysWhenNoBridgeListensOrNoneCanBeTold)
{
	NoticeBed bed;
	ModeNoticeResult none = tell_bridge_mode(bed.node(), 1);
	EXPECT_EQ(none.outcome, ModeNoticeResult::no_bridge);
	EXPECT_EQ(none.words, "none listens at " + bed.socket());

	// A bridge that ended without removing its socket is no bridge, and
	// the next one listens in its place.
	ASSERT_EQ(mkdir(bed.folder().c_str(), 0700), 0);
	int dead = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
	sockaddr_un a = {};
	a.sun_family = AF_UNIX;
	strncpy(a.sun_path, bed.socket().c_str(), sizeof a.sun_path - 1);
	ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
	close(dead);
	EXPECT_EQ(tell_bridge_mode(bed.node(), 1).outcome, ModeNoticeResult::no_bridge);
	{
		ModeNotices notices;
		notices.listen(bed.node());
		EXPECT_GE(notices.fd(), 0);
	}
	EXPECT_NE(access(bed.socket().c_str(), F_OK), 0) << "the bridge leaves its socket behind";

	struct Row {
		const char *runtime; // empty: unset
		mode_t mode;
		std::string words;
	} rows[] = {
		{"open", 0755, " is open to others (mode 0755, not 0700)"},
		{"missing", 0, ": No such file or directory"},
	};
	for (const Row &r : rows) {
		std::string dir = bed.runtime() + "/" + r.runtime;
		if (r.mode)
			mkdir(dir.c_str(), r.mode);
		chmod(dir.c_str(), r.mode);
		setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
		ModeNoticeResult told = tell_bridge_mode(bed.node(), 1);
		EXPECT_EQ(told.outcome, ModeNoticeResult::not_sent) << r.runtime;
		EXPECT_EQ(told.words, "XDG_RUNTIME_DIR " + dir + r.words) << r.runtime;
	}
}

// Another user in the bridge's own group reaches the socket (its folder
// opened by hand): the bridge refuses the notice and keeps its mode.
TEST(ModeNotice, TheBridgeRefusesAnotherUsersNotice)
{
	NoticeBed bed;
	ModeNotices notices;
	notices.listen(bed.node());
	ASSERT_GE(notices.fd(), 0);
	bed.open_to_others();
	int read = -3;
	std::thread bridge([&] { read = bridge_reads(notices); });
	std::string path = bed.socket();
	int answer = as_other_user([&] { return send_as_other_user(path); });
	bridge.join();
	EXPECT_EQ(read, -1);
	EXPECT_EQ(answer, 'r');
}

// A socket of another user's at the bridge's name is told nothing.
TEST(ModeNotice, TheSenderTellsNoOtherUsersSocket)
{
	NoticeBed bed;
	ASSERT_EQ(mkdir(bed.folder().c_str(), 0700), 0);
	bed.open_to_others();
	std::string path = bed.socket();
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t pid = fork();
	if (pid == 0) {
		if (setgroups(0, nullptr) != 0 || setgid(0) != 0 || setuid(other_uid) != 0)
			_exit(100);
		int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
		sockaddr_un a = {};
		a.sun_family = AF_UNIX;
		strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
		if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0)
			_exit(101);
		char c = 1;
		if (write(ready[1], &c, 1) != 1)
			_exit(102);
		// Takes whatever comes and says it was taken.
		int peer = accept(fd, nullptr, nullptr);
		char mode = 0;
		if (peer >= 0 && recv(peer, &mode, 1, 0) == 1 && send(peer, "k", 1, MSG_NOSIGNAL) == 1)
			_exit(mode);
		_exit(0);
	}
	char c = 0;
	ASSERT_EQ(read(ready[0], &c, 1), 1);
	close(ready[0]);
	close(ready[1]);
	bed.close_to_others();
	ModeNoticeResult told = tell_bridge_mode(bed.node(), 1);
	kill(pid, SIGTERM);
	EXPECT_NE(wait_for_exit(pid), int('m')) << "the other user's socket got the notice";
	EXPECT_EQ(told.outcome, ModeNoticeResult::refused);
	EXPECT_EQ(told.words, path + " is held by uid 65534, not by this user: nothing sent");
}

namespace {

// A socket listening at path in a child until the returned pipe's end is
// closed: another bridge, as the socket shows it. Only async-signal-safe
// calls run in the child.
pid_t listen_in_child(const std::string &path, int &hold)
{
	sockaddr_un a = {};
	a.sun_family = AF_UNIX;
	strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
	int ready[2], held[2];
	if (pipe(ready) != 0 || pipe(held) != 0)
		return -1;
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		close(held[1]);
		int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
		if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0)
			_exit(101);
		char c = 1;
		if (write(ready[1], &c, 1) != 1)
			_exit(102);
		while (read(held[0], &c, 1) > 0)
			;
		_exit(0);
	}
	close(ready[1]);
	close(held[0]);
	char c = 0;
	if (read(ready[0], &c, 1) != 1)
		pid = -1;
	close(ready[0]);
	hold = held[1];
	return pid;
}

} // namespace

// A second bridge of the same pen and user learns the first one's pid and
// listens at nothing; once the first is gone, it takes the name.
TEST(ModeNotice, ASecondBridgeLearnsTheFirstOnesPid)
{
	NoticeBed bed;
	ASSERT_EQ(mkdir(bed.folder().c_str(), 0700), 0);
	int hold = -1;
	pid_t first = listen_in_child(bed.socket(), hold);
	ASSERT_GT(first, 0);
	ModeNotices second;
	EXPECT_EQ(second.listen(bed.node()), first);
	EXPECT_LT(second.fd(), 0);
	close(hold);
	EXPECT_EQ(wait_for_exit(first), 0);
	EXPECT_EQ(second.listen(bed.node()), 0);
	EXPECT_GE(second.fd(), 0);
}

// The bridge begun anew by exec keeps its pid: a socket of its own at the
// name is no other bridge, and the bridge listens there again.
TEST(ModeNotice, ABridgeDoesNotGiveWayToItself)
{
	NoticeBed bed;
	ASSERT_EQ(mkdir(bed.folder().c_str(), 0700), 0);
	int own = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
	sockaddr_un a = {};
	a.sun_family = AF_UNIX;
	strncpy(a.sun_path, bed.socket().c_str(), sizeof a.sun_path - 1);
	ASSERT_EQ(bind(own, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
	ASSERT_EQ(listen(own, 4), 0);
	ModeNotices notices;
	EXPECT_EQ(notices.listen(bed.node()), 0);
	EXPECT_GE(notices.fd(), 0);
	close(own);
	int read = -3;
	std::thread bridge([&] { read = bridge_reads(notices); });
	ModeNoticeResult told = tell_bridge_mode(bed.node(), 1);
	bridge.join();
	EXPECT_EQ(told.outcome, ModeNoticeResult::taken) << told.words;
	EXPECT_EQ(read, 1);
}
