// The delivery protocol under store buffering: once a removal returns, the removed record is never called.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "attached_pen.h"

using namespace std::chrono_literals;

namespace {

struct Churned {
	tagLISTENER_GROUP record;
	std::atomic<bool> removed{false};
	std::atomic<long> calls{0};
	std::atomic<long> after_removal{0};
};

// The record's userData points back at it.
void on_churned(tagPEN_POINT *, const char *user_data)
{
	auto *c = reinterpret_cast<Churned *>(const_cast<char *>(user_data));
	c->calls.fetch_add(1, std::memory_order_relaxed);
	if (c->removed.load(std::memory_order_relaxed))
		c->after_removal.fetch_add(1, std::memory_order_relaxed);
}

void on_bottom(tagPEN_POINT *, const char *) {}

} // namespace

TEST(DeliveryProtocol, ARemovedRecordIsNeverCalledAfterTheRemovalReturns)
{
	// The reader announces the record, then checks it is still the top; a
	// removal replaces the top, then checks the announcement. With acquire
	// and release alone each side may read before its own store is seen
	// (store buffering), and the reader calls a record already released.
	AttachedPen d({.silenced = true});
	static tagLISTENER_GROUP bottom = {on_bottom, nullptr, "bottom"};
	appendListerner(&bottom);
	Churned c;
	c.record = {on_churned, nullptr, reinterpret_cast<const char *>(&c)};

	std::atomic<bool> stop{false};
	std::thread feeder([&] {
		for (uint16_t i = 0; !stop; i++) {
			d.pen.inject(test_pen::report(i, 0, 1));
			if (i % 64 == 0)
				std::this_thread::sleep_for(20us);
		}
	});
	long rounds = 0;
	auto end = std::chrono::steady_clock::now() + 2s;
	while (std::chrono::steady_clock::now() < end) {
		for (int i = 0; i < 1000; i++, rounds++) {
			c.removed.store(false, std::memory_order_relaxed);
			appendListerner(&c.record);
			removeListerner();
			c.removed.store(true, std::memory_order_relaxed);
		}
	}
	stop = true;
	feeder.join();
	EXPECT_GT(c.calls.load(), 1000) << "too few deliveries raced the removals to show anything";
	EXPECT_EQ(c.after_removal.load(), 0) << "in " << rounds << " rounds, " << c.calls.load() << " deliveries";
}
