// The bridge on the library's reader thread: the ring, the lock, and the frames written from the library's callback.
#include "bridge/reader_path.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include <libevdev/libevdev.h>

#include "bridge/clock.h"
#include "bridge/point_ring.h"

namespace {

PointRing<4096> ring;
std::atomic<bool> accepting{false};
std::atomic<int> wake_fd{-1};
std::mutex lock;
TabletWriter *live = nullptr; // guarded by lock: the writer the reader writes with

void wake_bridge()
{
	uint64_t one = 1;
	ssize_t ignored = ::write(wake_fd.load(std::memory_order_relaxed), &one, sizeof one);
	(void)ignored;
}

// The reader's own path: the frame goes straight to the device unless the
// bridge's thread holds the lock (or the writer prints every frame).
void deliver(const PEN_POINT &point)
{
	std::unique_lock hold(lock, std::try_to_lock);
	if (hold.owns_lock() && live && live->direct()) {
		live->write_queued();
		live->write_point(point);
		return;
	}
	ring.push(point); // or dropped and counted
	wake_bridge();
}

void on_pen_point(tagPEN_POINT *point, const char *)
{
	if (accepting.load(std::memory_order_acquire))
		deliver(*point);
}

// The first record a host registers stays registered for good: it lives as
// long as the process.
tagLISTENER_GROUP listener = {on_pen_point, nullptr, "pendisplay-tool bridge"};

void print_frame(const char *what, const PenFrame &f)
{
	char line[256];
	int n = snprintf(line, sizeof line, "bridge: %s:", what);
	for (int i = 0; i < f.count && n < int(sizeof line); i++) {
		const input_event &e = f.events[i];
		if (e.type == EV_SYN)
			continue;
		const char *name = libevdev_event_code_get_name(e.type, e.code);
		n += snprintf(line + n, sizeof line - size_t(n), " %s %d", name ? name : "?", e.value);
	}
	fprintf(stderr, "%s\n", line);
}

} // namespace

TabletWriter::TabletWriter(const BridgeSettings &s) : frames({}, {}, s), once_(s.once), verbose_(s.verbose) {}

void TabletWriter::write_queued()
{
	PEN_POINT point;
	while (!done_ && ring.take(point))
		write_point(point);
}

void TabletWriter::discard_queued()
{
	PEN_POINT point;
	while (ring.take(point))
		;
}

void TabletWriter::write_point(const PEN_POINT &point)
{
	if (done_)
		return;
	bool was_out = !frames.in_proximity();
	long failed = failed_writes_;
	write("point", frames.point(point));
	last_point_ms_ = now_ms();
	done_ = ++points_ == once_;
	// The bridge's thread learns of a new stroke (its proximity timeout
	// starts), the first failed write and the last point.
	if (was_out || (failed == 0 && failed_writes_ > 0) || done_)
		wake_bridge();
}

void TabletWriter::write(const char *what, const PenFrame &f)
{
	if (f.empty())
		return;
	if (!tablet.write(f))
		failed_writes_++;
	if (verbose_)
		print_frame(what, f);
}

bool PointPath::open()
{
	int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (fd < 0)
		return false;
	wake_fd.store(fd, std::memory_order_relaxed);
	return true;
}

int PointPath::fd() const
{
	return wake_fd.load(std::memory_order_relaxed);
}

void PointPath::woken()
{
	uint64_t count;
	ssize_t ignored = read(fd(), &count, sizeof count);
	(void)ignored;
}

bool PointPath::listen()
{
	accepting.store(true, std::memory_order_release);
	return RegisterEvents(&listener) == 0;
}

void PointPath::go_live()
{
	std::lock_guard hold(lock);
	live = &writer_;
}

void PointPath::drop_points(bool drop)
{
	accepting.store(!drop, std::memory_order_release);
}

void PointPath::close()
{
	accepting.store(false, std::memory_order_release);
	std::lock_guard hold(lock);
	live = nullptr;
}

PointPath::~PointPath()
{
	std::lock_guard hold(lock);
	if (live == &writer_)
		live = nullptr;
}

long PointPath::dropped() const
{
	return ring.dropped();
}

HeldWriter::HeldWriter(PointPath &path) : hold_(lock), writer_(path.writer_) {}
