// pendisplay-tool as a user runs it against a uhid pen on the real kernel: status, watch and draw.
#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <sstream>
#include <thread>

#include "drawn_strokes.h"
#include "kernel_devices.h"
#include "output_capture.h"
#include "process_run.h"
#include "stub_xrandr.h"

using namespace std::chrono_literals;

namespace {


// Runs the tool while feed() injects reports, until the tool exits.
ProcessRun tool(const std::vector<std::string> &args, const std::function<void(const std::atomic<bool> &)> &feed = {})
{
	SpawnedProcess child(PENDISPLAY_TOOL, args);
	if (child.pid() <= 0)
		return child.finish();
	std::atomic<bool> done{false};
	std::thread feeder;
	if (feed)
		feeder = std::thread([&] { feed(done); });
	// The tool ends on its own (its --seconds included): a minute more is a hang.
	child.wait(120000);
	done = true;
	if (feeder.joinable())
		feeder.join();
	return child.finish(0);
}

// Waits until the tool has the pen's node open.
bool opened(const kernel_hid::UhidDevice &pen, const std::atomic<bool> &done)
{
	while (pen.opens() == 0 && !done)
		std::this_thread::sleep_for(1ms);
	return !done;
}

} // namespace

TEST(GuestTool, StatusNamesTheKernelsNode)
{
	kernel_hid::Bed bed;
	bed.decoy();
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr(test_pen::desktop);
	ProcessRun r = tool({"status"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("attached:  " + pen.path() + "\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("monitor:   1920x1080 at +1920+0"), std::string::npos) << r.out;
}

TEST(GuestTool, WatchPrintsWhatThePenSends)
{
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr(test_pen::desktop);
	// Reports before the tool listens are dropped: keep sending until it has 50.
	ProcessRun r = tool({"watch", "--count", "50", "--seconds", "60"}, [&](const std::atomic<bool> &done) {
		if (!opened(pen, done))
			return;
		for (uint16_t i = 1; !done; i++) {
			pen.inject(test_pen::report(uint16_t(i * 100 % 21691), 6782, i));
			std::this_thread::sleep_for(2ms);
		}
	});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("summary: 50 reports"), std::string::npos) << r.out;
	std::istringstream in(r.out);
	int points = 0, last_pressure = 0;
	for (std::string line; std::getline(in, line);) {
		double ms;
		int x, y, pressure;
		if (sscanf(line.c_str(), "%lf %d %d %d", &ms, &x, &y, &pressure) != 4)
			continue;
		points++;
		EXPECT_GE(x, 1920);
		EXPECT_LT(x, 3840);
		EXPECT_EQ(y, 540);
		EXPECT_GT(pressure, last_pressure) << "in the order sent";
		last_pressure = pressure;
	}
	EXPECT_EQ(points, 50);
}

TEST(GuestTool, DrawRendersAStrokeInsideThePenDisplay)
{
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string png = dir.path() + "/stroke.png";
	// A diagonal stroke across the middle of the monitor, sent again until
	// the tool, 500 ms after the pen went up, stops.
	ProcessRun r = tool({"draw", "--out", png, "--idle-ms", "500", "--seconds", "60"},
			    [&](const std::atomic<bool> &done) {
				    if (!opened(pen, done))
					    return;
				    std::this_thread::sleep_for(200ms);
				    for (int i = 0; i <= 200; i++) {
					    pen.inject(test_pen::report(uint16_t(5000 + i * 50), uint16_t(3000 + i * 35), 3000));
					    std::this_thread::sleep_for(2ms);
				    }
				    pen.inject(test_pen::report(15000, 10000, 0));
			    });
	ASSERT_EQ(r.status, 0) << r.err;
	QImage image(QString::fromStdString(png));
	ASSERT_FALSE(image.isNull()) << r.out << r.err;

	DrawnStrokes drawn = drawn_strokes(image, 1920, 1080);
	EXPECT_GT(drawn.strokes, 100);
	EXPECT_EQ(drawn.outside, 0);
}
