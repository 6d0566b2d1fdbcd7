// A Qt host that attaches first and builds its application object afterwards keeps its main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <thread>

#include "attached_pen.h"

TEST(QtHost, KeepsItsMainThreadWhenTheReaderRunsFirst)
{
	AttachedPen device;
	ASSERT_EQ(device.first.result, 1);
	// Let the reader run many cycles of processEvents first.
	std::this_thread::sleep_for(std::chrono::milliseconds(30));

	Captured out = capture_output([] {
		int argc = 1;
		char name[] = "host";
		char *argv[] = {name, nullptr};
		QCoreApplication app(argc, argv);
		EXPECT_EQ(app.thread(), QThread::currentThread());
	});
	EXPECT_EQ(out.err.find("not created in the main() thread"), std::string::npos) << out.err;
	EXPECT_EQ(out.err, "");
}
