// Opening and reading virtual nodes the way a program does, for the emulator's own tests.
#ifndef PENDISPLAY_VIRTUAL_TEST_NODE_H
#define PENDISPLAY_VIRTUAL_TEST_NODE_H

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "virtual_digitizer.h"

inline int open_node(int n, int flags = O_RDWR | O_NONBLOCK)
{
	return open(("/dev/hidraw" + std::to_string(n)).c_str(), flags);
}

// One read: the bytes it returned, or {0xEE, errno} when it failed.
inline virtual_hid::Bytes read_report(int fd, size_t room = 64)
{
	virtual_hid::Bytes buf(room);
	ssize_t n = read(fd, buf.data(), buf.size());
	if (n < 0)
		return {0xEE, uint8_t(errno)};
	buf.resize(size_t(n));
	return buf;
}

#endif
