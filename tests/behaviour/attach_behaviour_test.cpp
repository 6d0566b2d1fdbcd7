// Attach on the emulator and on the real kernel: past a decoy, after an unplug, after a re-plug.
#include <gtest/gtest.h>

#include <thread>

#include "pen_on_backend.h"

using namespace std::chrono_literals;

// Attaches through the shared fixture and judges the outcome by the printed lines, the published
// descriptor and the points a listener receives. The listener is registered once, and must still
// be served after the pen has gone and come back on a new node.
TEST(PenAttach, PastADecoyOnALowerNode)
{
	PenOnBackend d(true);
	ASSERT_EQ(d.first.result, 1) << d.first.output.out;
	EXPECT_NE(d.first.output.out.find("+++++++DS_ATTACHED=" + d.pen.path() + "\n"), std::string::npos)
		<< d.first.output.out;
	EXPECT_EQ(d.registered, 0);
	d.pen.inject(test_pen::report(0, 0, 42));
	auto points = d.listener.wait_for(1);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].pressure, 42);
}

TEST(PenAttach, UnpluggedThenPluggedBackTheOldListenerReceivesAgain)
{
	PenOnBackend d;
	d.pen.inject(test_pen::report(0, 0, 1));
	ASSERT_EQ(d.listener.wait_for(1).size(), 1u);

	d.pen.unplug();
	Attach gone = attach();
	EXPECT_EQ(gone.result, 0) << gone.output.out;
	EXPECT_EQ(__atomic_load_n(&fd, __ATOMIC_ACQUIRE), -1);
	// Lets the reader run for a while with no descriptor published.
	std::this_thread::sleep_for(20ms);

	backend::Pen &back = d.bed->pen();
	Attach again = attach();
	ASSERT_EQ(again.result, 1) << again.output.out;
	// "startup no timer" shows that this attach kept the running reader and started no second one.
	EXPECT_NE(again.output.out.find("startup no timer\n+++++++DS_ATTACHED=" + back.path() + "\n"),
		  std::string::npos)
		<< again.output.out;
	back.inject(test_pen::report(21691, 13563, 2));
	auto points = d.listener.wait_for(2);
	ASSERT_EQ(points.size(), 2u) << "on the " << d.bed->name();
	EXPECT_EQ(points[1].x, 3840);
	EXPECT_EQ(points[1].y, 1080);
	EXPECT_EQ(points[1].pressure, 2);
}
