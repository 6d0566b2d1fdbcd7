// The reader thread: waits for pen reports, maps them onto the monitor, calls the top listener.
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "driver_state.h"

namespace {

constexpr int64_t full_scale_x = 21691;
constexpr int64_t full_scale_y = 13563;
constexpr int report_size = 8;
constexpr int cycle_ms = 1;

int32_t map_axis(unsigned raw, long &extent, long &origin, int64_t full_scale)
{
	int64_t scaled = int64_t(raw) * int32_t(load_geometry(extent)) / full_scale;
	// The sum wraps in 32 bits by design; do it unsigned so it is defined.
	return int32_t(uint32_t(scaled) + uint32_t(load_geometry(origin)));
}

bool read_failed_for_good(ssize_t n)
{
	return n < 0 && errno != EAGAIN && errno != EINTR;
}

// The wait is the system call itself: libc's poll wraps it in the thread
// cancellation bookkeeping, which costs more than the rest of the cycle's
// wait, and the reader is never cancelled. read stays libc's, so that
// tools which interpose it still see the reader's reads.
int wait_readable(pollfd *pfd, nfds_t count)
{
#if defined(__x86_64__)
	// Inline, so not even libc's generic syscall() stands in between; the
	// result is the kernel's (a negative errno on failure), and only its
	// sign is looked at.
	long ready;
	asm volatile("syscall"
		     : "=a"(ready)
		     : "0"(long(SYS_poll)), "D"(pfd), "S"(count), "d"(long(cycle_ms))
		     : "rcx", "r11", "memory");
	return int(ready);
#else
	return int(syscall(SYS_poll, pfd, count, cycle_ms));
#endif
}

void idle_one_cycle()
{
	wait_readable(nullptr, 0);
}

void deliver_report()
{
	tagPEN_POINT point;
	point.x = map_axis(buffer[2] | buffer[3] << 8, globel_expand_with, globel_primary_x, full_scale_x);
	point.y = map_axis(buffer[4] | buffer[5] << 8, globel_expand_height, globel_primary_y, full_scale_y);
	point.pressure = buffer[6] | buffer[7] << 8;

	tagLISTENER_GROUP *listener = registry_begin_delivery();
	if (!listener)
		return;
	listener->onPenPoint(&point, listener->userData);
	registry_end_delivery();
}

void reader_cycle()
{
	int current = reader_acquire_fd();
	if (current == -1) {
		reader_release_fd();
		idle_one_cycle();
		return;
	}

	pollfd pfd = {current, POLLIN, 0};
	int ready = wait_readable(&pfd, 1);
	if (ready <= 0) {
		reader_release_fd();
		return;
	}

	ssize_t n = -1;
	if (pfd.revents & POLLIN)
		n = read(current, buffer, report_size);
	bool dead = read_failed_for_good(n) || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
	reader_release_fd();

	if (n == report_size)
		deliver_report();
	// A hung-up device is readable at once on every cycle; wait out the
	// cycle so an unplugged digitizer does not make the reader spin.
	if (dead)
		idle_one_cycle();
}

} // namespace

int PrintMsg()
{
	if (read(load_fd(), buffer, report_size) == report_size)
		deliver_report();
	return 1;
}

int sigio_read(int)
{
	return PrintMsg();
}

void *thread1(void *)
{
	registry_enter_reader_thread();
	// Without an event dispatcher processEvents returns at once, so it is
	// called only once the thread has one (a callback may create an event
	// loop on it); asking the thread's object is far cheaper than the call.
	QThread *self = QThread::currentThread();
	for (;;) {
		if (self->eventDispatcher())
			QCoreApplication::processEvents(QEventLoop::AllEvents);
		reader_cycle();
	}
	return nullptr;
}
