// A listener record whose callback stores every point it receives, for tests to wait on.
#ifndef PENDISPLAY_TEST_PEN_COLLECTOR_H
#define PENDISPLAY_TEST_PEN_COLLECTOR_H

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "pendisplay.h"

struct ReceivedPoint {
	PEN_POINT point;
	std::string user_data;
	pthread_t thread;
};

class PenCollector {
public:
	explicit PenCollector(const char *name);
	~PenCollector();
	tagLISTENER_GROUP *record() { return &record_; }
	// Waits until at least count points have arrived; returns them all.
	std::vector<ReceivedPoint> wait_for(size_t count, int timeout_ms = 2000);
	size_t count();

private:
	static void on_point(tagPEN_POINT *point, const char *user_data);
	tagLISTENER_GROUP record_;
	std::mutex lock_;
	std::condition_variable arrived_;
	std::vector<ReceivedPoint> points_;
};

#endif
