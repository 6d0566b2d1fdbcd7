// The mode command's notice to a running bridge of the same pen: pen or mouse mode.
#ifndef PENDISPLAY_DESKTOP_PEN_MODE_NOTICE_H
#define PENDISPLAY_DESKTOP_PEN_MODE_NOTICE_H

// After `pendisplay-tool mode`, tells the bridge attached to the same hidraw
// node (if one runs) which mode the pen is in: 0 pen, 1 mouse.
void tell_bridge_mode(int hidraw_fd, int flag);

// The bridge's end: an abstract datagram socket named for its hidraw node.
class ModeNotices {
public:
	ModeNotices() = default;
	~ModeNotices();
	ModeNotices(const ModeNotices &) = delete;
	ModeNotices &operator=(const ModeNotices &) = delete;

	// Listens for notices about this hidraw node (again after a replug).
	void listen(int hidraw_fd);
	int fd() const { return fd_; }
	// The mode a notice gave: 0 pen, 1 mouse; -1 for none, or one from a
	// user other than the bridge's own (or root).
	int read();

private:
	int fd_ = -1;
	unsigned long device_ = 0;
};

#endif
