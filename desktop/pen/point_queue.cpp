// Pen points from the library's reader thread to a Qt event loop.
#include "pen/point_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cstdint>

PointQueue::PointQueue() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PointQueue::~PointQueue()
{
	delete notifier_;
	if (fd_ >= 0)
		close(fd_);
}

void PointQueue::push(const PEN_POINT &p)
{
	{
		std::lock_guard hold(lock_);
		points_.push_back(p);
	}
	uint64_t one = 1;
	if (fd_ >= 0 && write(fd_, &one, sizeof one) < 0) {
		// The counter is full only when nobody reads it: nothing to wake.
	}
}

void PointQueue::deliver(QObject *context, std::function<void(const PEN_POINT &)> take)
{
	take_ = std::move(take);
	if (fd_ >= 0 && !notifier_) {
		notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
		QObject::connect(notifier_, &QSocketNotifier::activated, context, [this] { drain(); });
	}
	drain();
}

void PointQueue::drain()
{
	uint64_t count;
	if (read(fd_, &count, sizeof count) < 0) {
		// EAGAIN: nothing written since the last read; the queue says.
	}
	std::vector<PEN_POINT> points;
	{
		std::lock_guard hold(lock_);
		points.swap(points_);
	}
	for (const PEN_POINT &p : points)
		take_(p);
}
