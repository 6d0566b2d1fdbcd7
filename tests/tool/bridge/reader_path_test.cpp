// The bridge on the library's reader thread: each point written once, by the reader or, queued, by the bridge's thread.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "attached_pen.h"
#include "bridge/reader_path.h"
#include "test_pen.h"

using namespace std::chrono_literals;

namespace {

// Waits until seen reaches n, or a deadline that only a failure reaches.
bool wait_for(const std::atomic<long> &seen, long n)
{
	auto deadline = std::chrono::steady_clock::now() + 20s;
	while (seen.load() < n)
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		else
			std::this_thread::yield();
	return true;
}

// The emulated pen attached, its points coming down the bridge's path.
class ReaderPath : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(d.first.result, 1);
		ASSERT_TRUE(path.open());
		ASSERT_TRUE(path.listen());
		path.go_live();
	}

	AttachedPen d;
	PointPath path{BridgeSettings{}};
};

} // namespace

// While the bridge's thread holds the lock the reader does not wait: its
// point goes into the ring and the bridge is woken, and the point is
// written when the bridge's thread takes the queued points.
TEST_F(ReaderPath, APointThatFindsTheLockTakenWaitsInTheRing)
{
	HeldWriter w(path);
	d.pen.inject(test_pen::report(100, 200, 300));
	pollfd p = {path.fd(), POLLIN, 0};
	ASSERT_EQ(poll(&p, 1, 20000), 1) << "the bridge was never woken";
	EXPECT_EQ(w->points(), 0);
	w->write_queued();
	EXPECT_EQ(w->points(), 1);
	EXPECT_TRUE(w->frames.in_proximity());
	EXPECT_EQ(path.dropped(), 0);
}

// Bursts while the bridge's thread takes the lock over and over, holding
// it a while each time as it does to make the device: every point is
// written exactly once, whichever thread writes it. Without a device each
// write fails, and is counted once.
TEST_F(ReaderPath, EveryPointOfABurstIsWrittenOnceByEitherThread)
{
	std::atomic<bool> stop{false};
	std::atomic<long> seen{0};
	std::thread bridge([&] {
		while (!stop) {
			{
				HeldWriter w(path);
				std::this_thread::sleep_for(200us);
				w->write_queued();
				seen = w->points() + path.dropped();
			}
			std::this_thread::sleep_for(100us);
		}
	});
	// Bursts small enough for the emulator's socket, which drops (and
	// counts) what does not fit.
	constexpr long bursts = 20, burst = 50;
	for (long b = 0; b < bursts; b++) {
		for (long i = 0; i < burst; i++)
			d.pen.inject(test_pen::report(uint16_t(i * 40), uint16_t(i * 20), uint16_t(b * burst + i)));
		if (!wait_for(seen, (b + 1) * burst))
			break;
	}
	stop = true;
	bridge.join();
	path.close();
	EXPECT_EQ(d.pen.counters().dropped, 0);
	EXPECT_EQ(path.dropped(), 0);
	HeldWriter w(path);
	EXPECT_EQ(w->points(), bursts * burst);
	EXPECT_EQ(w->failed_writes(), bursts * burst);
}
