// The mode command's notice to a running bridge of the same pen: pen or mouse mode.
#ifndef PENDISPLAY_DESKTOP_PEN_MODE_NOTICE_H
#define PENDISPLAY_DESKTOP_PEN_MODE_NOTICE_H

#include <sys/types.h>

#include <string>

// What became of a notice.
struct ModeNoticeResult {
	enum Outcome {
		taken,     // a bridge of this pen and this user took it
		no_bridge, // none listens for this pen
		refused,   // something listens, and did not take it (or is another user's)
		not_sent,  // no folder of this user's alone to find a bridge in
		no_node,   // the pen's node is no character device (the virtual digitizer's)
	} outcome = no_node;
	std::string words; // why, for the user
};

// The folder of the bridges' sockets: "pendisplay" in XDG_RUNTIME_DIR, or
// in /run/user/UID where that is unset; the runtime folder must be this
// user's alone (0700). Empty, with the reason, when there is none.
std::string mode_notice_folder(std::string &why);
// The bridge's socket in that folder for the node of this device number.
std::string bridge_socket_path(const std::string &folder, unsigned long device);
// Connects to a bridge's socket at path: its descriptor, or -1 with errno.
int connect_bridge_socket(const std::string &path);

// After `pendisplay-tool mode`, tells the bridge attached to the same hidraw
// node (if one runs) which mode the pen is in: 0 pen, 1 mouse.
ModeNoticeResult tell_bridge_mode(int hidraw_fd, int flag);

// The bridge's end: a seqpacket socket in that folder, named for its
// hidraw node, which answers each notice with one byte: taken or refused.
class ModeNotices {
public:
	ModeNotices() = default;
	~ModeNotices();
	ModeNotices(const ModeNotices &) = delete;
	ModeNotices &operator=(const ModeNotices &) = delete;

	// Listens for notices about this hidraw node (again after a replug).
	// The pid of another bridge of this user's that listens for the same
	// node already, and then nothing more is done; else 0.
	pid_t listen(int hidraw_fd);
	int fd() const { return fd_; }
	// The mode a notice gave: 0 pen, 1 mouse; -1 for none, or one from a
	// user other than the bridge's own (or root), which is refused.
	int read();

private:
	void close_socket();
	int fd_ = -1;
	unsigned long device_ = 0;
	std::string path_;
};

#endif
