// Fixtures of the behaviour tests: a pen attached on the program's backend under a stub xrandr, and a listener that can hold the reader.
#ifndef PENDISPLAY_BEHAVIOUR_PEN_ON_BACKEND_H
#define PENDISPLAY_BEHAVIOUR_PEN_ON_BACKEND_H

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "attach.h"
#include "output_capture.h"
#include "pen_bed.h"
#include "pendisplay.h"
#include "pendisplay_diag.h"
#include "stub_xrandr.h"

// A listener that keeps every point and the reader's thread id. While its
// gate is closed, the callback waits there, holding the reader. One at a
// time in a process.
class GateListener {
public:
	GateListener()
	{
		std::lock_guard<std::mutex> hold(lock_);
		current_ = this;
	}
	~GateListener()
	{
		open();
		std::lock_guard<std::mutex> hold(lock_);
		current_ = nullptr;
	}
	tagLISTENER_GROUP *record() { return &record_; }

	void close_gate()
	{
		std::lock_guard<std::mutex> hold(lock_);
		closed_ = true;
	}
	void open()
	{
		std::lock_guard<std::mutex> hold(lock_);
		closed_ = false;
		changed_.notify_all();
	}
	// Waits until at least count points have arrived (the one held at a
	// closed gate included) and returns them.
	std::vector<tagPEN_POINT> wait_for(size_t count, int timeout_ms = 5000)
	{
		std::unique_lock<std::mutex> hold(lock_);
		changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return points_.size() >= count; });
		return points_;
	}
	// The same without the copy: whether count points arrived in time.
	bool arrived(size_t count, int timeout_ms = 5000)
	{
		std::unique_lock<std::mutex> hold(lock_);
		return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
					 [&] { return points_.size() >= count; });
	}
	std::vector<tagPEN_POINT> points()
	{
		std::lock_guard<std::mutex> hold(lock_);
		return points_;
	}
	pid_t reader()
	{
		std::lock_guard<std::mutex> hold(lock_);
		return reader_;
	}

private:
	static void on_point(tagPEN_POINT *point, const char *)
	{
		std::unique_lock<std::mutex> hold(lock_);
		GateListener *self = current_;
		if (!self)
			return;
		self->points_.push_back(*point);
		self->reader_ = pid_t(syscall(SYS_gettid));
		self->changed_.notify_all();
		self->changed_.wait(hold, [&] { return current_ != self || !self->closed_; });
	}

	// The library may keep the first record for the life of the process.
	static inline tagLISTENER_GROUP record_{on_point, nullptr, "behaviour"};
	static inline std::mutex lock_;
	static inline GateListener *current_ = nullptr;
	std::condition_variable changed_;
	bool closed_ = false;
	std::vector<tagPEN_POINT> points_;
	pid_t reader_ = 0;
};

// A pen (above a decoy when asked) attached and listened to.
struct PenOnBackend {
	explicit PenOnBackend(bool decoy = false) : bed(backend::make_bed()), pen(declare(*bed, decoy)), first(attach())
	{
		capture_output([&] { registered = RegisterEvents(listener.record()); });
	}

	// Holds the reader at the closed gate on a first report (pressure 0),
	// then queues reports of pressure 1 to count behind it; false when the
	// first never arrived.
	bool hold_reader_and_queue(uint16_t count)
	{
		listener.close_gate();
		pen.inject(test_pen::report(0, 0, 0));
		if (listener.wait_for(1).size() != 1)
			return false;
		for (uint16_t i = 1; i <= count; i++)
			pen.inject(test_pen::report(0, 0, i));
		return true;
	}

	static backend::Pen &declare(backend::PenBed &bed, bool decoy)
	{
		if (decoy)
			bed.decoy();
		return bed.pen();
	}

	std::unique_ptr<backend::PenBed> bed;
	StubXrandr xrandr{test_pen::desktop};
	backend::Pen &pen;
	Attach first;
	GateListener listener;
	int registered = -1;
};

#endif
