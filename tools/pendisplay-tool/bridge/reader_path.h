// The bridge on the library's reader thread: each point's frame written to the tablet at once, or queued for the bridge's thread.
#ifndef PENDISPLAY_TOOL_BRIDGE_READER_PATH_H
#define PENDISPLAY_TOOL_BRIDGE_READER_PATH_H

#include <mutex>

#include "bridge/frames.h"
#include "bridge/options.h"
#include "bridge/uinput_tablet.h"
#include "pendisplay.h"

// The library's reader thread writes each point's frame itself, a short
// write to uinput that never blocks, while holding the writer's lock; the
// bridge's thread holds that lock too while it writes a frame of its own
// (proximity out) or makes the device anew. The reader never waits for it:
// it only tries the lock, and when the bridge's thread has it the point
// goes into a ring and the wake-up descriptor wakes the bridge's thread,
// which writes the ring's points in order before any later point is
// written. A point that finds the ring full is dropped and counted. One
// producer (the library's one reader thread); the ring's consumer is
// whichever thread holds the lock.

// What the two threads share: the pen's frames, the device they go to and
// the counts of what was written. Reached only through a HeldWriter.
class TabletWriter {
public:
	PenFrames frames;
	UinputTablet tablet;

	// The ring's points in order, until --once is done.
	void write_queued();
	void write_point(const PEN_POINT &point);
	// The ring's points thrown away: the session went to another user.
	void discard_queued();
	// A frame of the bridge's own (proximity out). A failed write is
	// counted here and told by the bridge's thread: stderr may block.
	void write(const char *what, const PenFrame &f);
	// --verbose prints every frame, which only the bridge's thread does.
	bool direct() const { return !verbose_; }
	long points() const { return points_; }
	// Points an earlier image of this process wrote (bridge/restart.h).
	void carry_on(long points) { points_ = points; }
	bool done() const { return done_; } // --once: the last point is written
	long failed_writes() const { return failed_writes_; }
	long last_point_ms() const { return last_point_ms_; }

private:
	friend class PointPath;
	explicit TabletWriter(const BridgeSettings &s);

	const long once_;
	const bool verbose_;
	long points_ = 0;
	bool done_ = false;
	long failed_writes_ = 0;
	long last_point_ms_ = 0;
};

// The bridge's end of the path: the descriptor its thread polls and the
// one writer, which the library's points reach once the path is live.
class PointPath {
public:
	explicit PointPath(const BridgeSettings &s) : writer_(s) {}
	~PointPath();
	PointPath(const PointPath &) = delete;
	PointPath &operator=(const PointPath &) = delete;

	// Makes the wake-up descriptor; false when it cannot.
	bool open();
	// Readable when the reader queued a point, began a stroke, failed a
	// first write or wrote the last point of --once.
	int fd() const;
	// Reads the wake-up, so that the next one is seen.
	void woken();
	// The library's points are taken (queued until the path is live) and
	// the listener registered; false when the library refused it.
	bool listen();
	// From now on the reader writes each point itself whenever it finds
	// the lock free.
	void go_live();
	// While dropping, each point the library delivers is dropped as it
	// comes, neither written nor queued: the seat is another session's.
	void drop_points(bool drop);
	// No point is taken any more; a callback still under way finds no
	// writer.
	void close();
	// Points dropped so far because the ring was full.
	long dropped() const;

private:
	friend class HeldWriter;
	TabletWriter writer_;
};

// The writer with the lock held: the bridge's thread's one way to it. The
// bridge's thread waits for the lock; the reader only tries it.
class HeldWriter {
public:
	explicit HeldWriter(PointPath &path);
	TabletWriter *operator->() { return &writer_; }

private:
	std::lock_guard<std::mutex> hold_;
	TabletWriter &writer_;
};

#endif
