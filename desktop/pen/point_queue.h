// Pen points from the library's reader thread to a Qt event loop: a locked queue and an eventfd the loop watches.
#ifndef PENDISPLAY_DESKTOP_PEN_POINT_QUEUE_H
#define PENDISPLAY_DESKTOP_PEN_POINT_QUEUE_H

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "pendisplay.h"

class QObject;
class QSocketNotifier;

// The reader thread only locks a std::mutex and writes an eventfd: it never
// calls into Qt, whose cross-thread posting the reader's thread has no
// business with (and ThreadSanitizer cannot follow).
class PointQueue {
public:
	PointQueue();
	~PointQueue();
	PointQueue(const PointQueue &) = delete;
	PointQueue &operator=(const PointQueue &) = delete;
	// Any thread.
	void push(const PEN_POINT &p);
	// On the loop's thread: take runs there for each point, those waiting
	// already first, then as they come, while context lives. A queue the
	// library's listener pushes to lives as long as the process, as the
	// listener's record does.
	void deliver(QObject *context, std::function<void(const PEN_POINT &)> take);

private:
	void drain();

	std::mutex lock_;
	std::vector<PEN_POINT> points_; // guarded by lock_
	int fd_ = -1;
	QSocketNotifier *notifier_ = nullptr;
	std::function<void(const PEN_POINT &)> take_;
};

#endif
