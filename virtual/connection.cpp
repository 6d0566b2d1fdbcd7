// Connections to virtual devices: a socketpair each, opened, read, written, closed and hung up.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "device_state.h"

namespace virtual_hid {
namespace {

constexpr int peer_base = 512;

// Opens a new connection: the program's end keeps the lowest free number,
// the emulator's end moves out of the way.
Connection *connect(const std::shared_ptr<DeviceState> &device, int flags)
{
	int sv[2];
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) < 0)
		return nullptr;
	if (!(flags & O_CLOEXEC))
		fcntl(sv[0], F_SETFD, 0);
	if (flags & O_NONBLOCK)
		fcntl(sv[0], F_SETFL, O_NONBLOCK);
	int peer = fcntl(sv[1], F_DUPFD_CLOEXEC, peer_base);
	if (peer >= 0)
		real_close(sv[1]);
	else
		peer = sv[1];
	fcntl(peer, F_SETFL, O_NONBLOCK);
	// One datagram that the emulator's end never reads: a socket that
	// closes with unread data leaves ECONNRESET pending on its partner,
	// which makes poll there say POLLERR, as on a dead hidraw node (see
	// hang_up). The program's writes never travel the socket.
	send(sv[0], "", 1, MSG_DONTWAIT | MSG_NOSIGNAL);

	auto *c = new Connection{device, sv[0], peer};
	if (!table_insert(sv[0], c)) {
		real_close(sv[0]);
		real_close(peer);
		delete c;
		errno = EMFILE;
		return nullptr;
	}
	return c;
}

void send_report(Connection *c, const Bytes &report)
{
	DeviceState &d = *c->device;
	if (d.bounded && c->unread.load() >= bounded_queue_unread) {
		d.dropped++;
		return;
	}
	if (send(c->peer, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
		d.dropped++;
		return;
	}
	c->unread++;
}

// After a hang-up: the reports queued before it, then EIO, as hidraw does.
// The hang-up leaves one ECONNRESET pending on the connection (see
// hang_up); that is not the device's answer, so read past it.
ssize_t read_queued(Connection *c, int fd, void *buf, size_t n)
{
	for (int attempt = 0; attempt < 2; attempt++) {
		if (c->unread.load() <= 0)
			return fail(EIO);
		ssize_t got = recv(fd, buf, n, MSG_DONTWAIT);
		if (got >= 0) {
			c->unread--;
			return got;
		}
		if (errno != ECONNRESET)
			break;
	}
	return fail(EIO);
}

} // namespace

void send_to_connections(DeviceState &d, const Bytes &report)
{
	std::lock_guard<std::mutex> hold(d.lock);
	if (d.dead)
		return; // an unplugged device sends nothing
	for (Connection *c : d.connections)
		send_report(c, report);
}

// The emulator's end of each connection closes: the program's end polls
// POLLHUP, and POLLERR from the datagram left unread at connect, and reads
// its queue to the end. The error goes with the first read that finds it;
// read_queued hides it.
void hang_up(DeviceState &d)
{
	std::lock_guard<std::mutex> hold(d.lock);
	d.dead = true;
	for (Connection *c : d.connections) {
		if (c->peer < 0)
			continue;
		real_close(c->peer);
		c->peer = -1;
	}
}

int virtual_open(const char *path, int flags)
{
	std::shared_ptr<DeviceState> device = plugged_device(path);
	if (!device)
		return fail(ENOENT);

	Connection *c = connect(device, flags);
	if (!c)
		return -1;
	bool first;
	{
		std::lock_guard<std::mutex> hold(device->lock);
		device->connections.push_back(c);
		first = device->opens++ == 0;
		device->live++;
	}
	if (first && device->on_first_open)
		device->on_first_open();
	return c->fd;
}

int virtual_close(Connection *c)
{
	DeviceState &d = *c->device;
	int peer;
	{
		std::lock_guard<std::mutex> hold(d.lock);
		d.connections.erase(std::remove(d.connections.begin(), d.connections.end(), c), d.connections.end());
		d.live--;
		peer = c->peer;
		c->peer = -1;
	}
	if (peer >= 0)
		real_close(peer);
	delete c;
	return 0;
}

ssize_t virtual_read(Connection *c, int fd, void *buf, size_t n)
{
	DeviceState &d = *c->device;
	d.reads++;
	if (d.kind == DeviceState::hiddev_node)
		return fail(d.dead ? EIO : EINVAL);
	if (d.dead)
		return read_queued(c, fd, buf, n);
	ssize_t got = real_read(fd, buf, n);
	if (got >= 0) {
		c->unread--;
		return got;
	}
	// Unplugged while the read was on its way, or waiting.
	return errno == ECONNRESET ? read_queued(c, fd, buf, n) : got;
}

ssize_t virtual_write(Connection *c, const void *buf, size_t n)
{
	DeviceState &d = *c->device;
	if (d.dead)
		return fail(ENODEV);
	if (d.kind == DeviceState::hiddev_node)
		return fail(EINVAL);
	return hidraw_write(d, buf, n);
}

int virtual_ioctl(Connection *c, unsigned long request, void *arg)
{
	DeviceState &d = *c->device;
	if (d.dead)
		return fail(ENODEV);
	if (int err = injected_failure(d, request))
		return fail(err);
	return d.kind == DeviceState::hidraw_node ? hidraw_ioctl(d, request, arg) : hiddev_ioctl(d, request, arg);
}

} // namespace virtual_hid
