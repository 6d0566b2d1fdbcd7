// The bridge's ring of pen points: order, a full ring dropping the newest, wrap-around, two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bridge/point_ring.h"

namespace {

// The n-th point pushed; its fields tie together, so a torn or stale slot shows.
PEN_POINT numbered(int n)
{
	return {n, 2 * n, n + 1};
}

bool same(const PEN_POINT &a, const PEN_POINT &b)
{
	return a.x == b.x && a.y == b.y && a.pressure == b.pressure;
}

} // namespace

// Pushes and takes in turns on a ring of four, then takes what is left:
// every point that found room comes out once, oldest first, and every point
// that found the ring full is counted, never written over an unread one.
TEST(PointRing, KeepsTheOldestAndCountsTheDropped)
{
	struct Step {
		int push, take;
	};
	struct Row {
		const char *name;
		std::vector<Step> steps;
		std::vector<int> taken; // the numbers of the points taken, in order
		long dropped;
	};
	const Row rows[] = {
		{"under capacity", {{3, 0}}, {0, 1, 2}, 0},
		{"exactly full", {{4, 0}}, {0, 1, 2, 3}, 0},
		{"past capacity drops the newest", {{9, 0}}, {0, 1, 2, 3}, 5},
		{"wraps around the end", {{3, 3}, {3, 3}, {3, 3}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
		{"full across the end", {{3, 2}, {4, 0}}, {0, 1, 2, 3, 4, 5}, 1},
		{"room again after a take", {{6, 1}, {2, 0}}, {0, 1, 2, 3, 6}, 3},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		PointRing<4> ring;
		int next = 0;
		long accepted = 0;
		std::vector<PEN_POINT> taken;
		PEN_POINT p;
		for (const Step &step : row.steps) {
			for (int i = 0; i < step.push; i++)
				accepted += ring.push(numbered(next++));
			for (int i = 0; i < step.take && ring.take(p); i++)
				taken.push_back(p);
		}
		while (ring.take(p))
			taken.push_back(p);

		ASSERT_EQ(taken.size(), row.taken.size());
		for (size_t i = 0; i < taken.size(); i++)
			EXPECT_TRUE(same(taken[i], numbered(row.taken[i]))) << "point " << i << " is number " << taken[i].x;
		EXPECT_EQ(ring.dropped(), row.dropped);
		EXPECT_EQ(accepted, long(row.taken.size()));
		EXPECT_FALSE(ring.take(p)) << "an empty ring gave a point";
	}
}

// The library's reader thread pushes while the bridge's thread takes: each
// point arrives whole, once and in order, and the pushed are the taken and
// the dropped together. ThreadSanitizer runs this one for the ring's orders.
TEST(PointRing, OneProducerOneConsumer)
{
	constexpr int total = 200000;
	PointRing<64> ring;
	std::atomic<bool> done{false};
	std::thread producer([&] {
		for (int n = 0; n < total; n++)
			ring.push(numbered(n));
		done.store(true, std::memory_order_release);
	});

	long taken = 0;
	int last = -1;
	bool whole = true, ordered = true;
	PEN_POINT p;
	for (;;) {
		bool finished = done.load(std::memory_order_acquire);
		bool any = false;
		while (ring.take(p)) {
			any = true;
			taken++;
			whole &= same(p, numbered(p.x));
			ordered &= p.x > last;
			last = p.x;
		}
		if (finished && !any)
			break;
		if (!any)
			std::this_thread::yield();
	}
	producer.join();

	EXPECT_TRUE(whole) << "a point came out torn";
	EXPECT_TRUE(ordered) << "a point came out of order or twice";
	EXPECT_GT(taken, 0);
	EXPECT_EQ(taken + ring.dropped(), total);
}
