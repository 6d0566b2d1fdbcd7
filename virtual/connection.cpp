// Connections to virtual devices: a socketpair each, opened, read, written, closed and hung up.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "device_state.h"

namespace vdig {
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

} // namespace

void send_to_connections(DeviceState &d, const Bytes &report)
{
	std::lock_guard<std::mutex> hold(d.lock);
	for (Connection *c : d.connections)
		send_report(c, report);
}

void hang_up(DeviceState &d)
{
	std::lock_guard<std::mutex> hold(d.lock);
	d.dead = true;
	for (Connection *c : d.connections)
		shutdown(c->peer, SHUT_RDWR);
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
	{
		std::lock_guard<std::mutex> hold(d.lock);
		d.connections.erase(std::remove(d.connections.begin(), d.connections.end(), c), d.connections.end());
		d.live--;
	}
	real_close(c->peer);
	int rc = real_close(c->fd);
	delete c;
	return rc;
}

ssize_t virtual_read(Connection *c, void *buf, size_t n)
{
	DeviceState &d = *c->device;
	d.reads++;
	if (d.dead)
		return fail(EIO);
	if (d.kind == DeviceState::hiddev_node)
		return fail(EINVAL);
	ssize_t got = real_read(c->fd, buf, n);
	if (got >= 0)
		c->unread--;
	return got;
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

} // namespace vdig
