// pendisplay-tool as a user runs it against a uhid pen on the real kernel: status, watch and draw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <atomic>
#include <sstream>
#include <thread>

#include "kernel_devices.h"
#include "output_capture.h"
#include "stub_xrandr.h"

using namespace std::chrono_literals;

extern char **environ;

namespace {

constexpr char secondary_at_right[] =
	"HDMI-1 connected 1920x1080+1920+0 (normal left inverted right x axis y axis) 527mm x 296mm\n";

struct ToolRun {
	int status;
	std::string out, err;
};

// Runs the tool while feed() injects reports, until the tool exits.
ToolRun tool(const std::vector<std::string> &args, const std::function<void(const std::atomic<bool> &)> &feed = {})
{
	TempDir dir;
	std::string out = dir.path() + "/out", err = dir.path() + "/err";
	std::vector<char *> argv{const_cast<char *>(PENDISPLAY_TOOL)};
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	fflush(stdout);
	pid_t pid;
	ToolRun r{-1, "", ""};
	if (posix_spawn(&pid, PENDISPLAY_TOOL, &actions, nullptr, argv.data(), environ) == 0) {
		std::atomic<bool> done{false};
		std::thread feeder;
		if (feed)
			feeder = std::thread([&] { feed(done); });
		int status;
		waitpid(pid, &status, 0);
		done = true;
		if (feeder.joinable())
			feeder.join();
		r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
	posix_spawn_file_actions_destroy(&actions);
	r.out = read_file(out);
	r.err = read_file(err);
	return r;
}

// Waits until the tool has the pen's node open.
bool opened(const kdev::UhidDevice &pen, const std::atomic<bool> &done)
{
	while (pen.opens() == 0 && !done)
		std::this_thread::sleep_for(1ms);
	return !done;
}

} // namespace

TEST(GuestTool, StatusNamesTheKernelsNode)
{
	kdev::Bed bed;
	bed.decoy();
	kdev::UhidDevice &pen = bed.hidraw(0x2F52, 0x6621);
	StubXrandr xrandr(secondary_at_right);
	ToolRun r = tool({"status"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("attached:  " + pen.path() + "\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("monitor:   1920x1080 at +1920+0"), std::string::npos) << r.out;
}

TEST(GuestTool, WatchPrintsWhatThePenSends)
{
	kdev::Bed bed;
	kdev::UhidDevice &pen = bed.hidraw(0x2F52, 0x6621);
	StubXrandr xrandr(secondary_at_right);
	// Reports before the tool listens are dropped: keep sending until it has 50.
	ToolRun r = tool({"watch", "--count", "50", "--seconds", "60"}, [&](const std::atomic<bool> &done) {
		if (!opened(pen, done))
			return;
		for (uint16_t i = 1; !done; i++) {
			pen.inject(kdev::pen_report(uint16_t(i * 100 % 21691), 6782, i));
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
	kdev::Bed bed;
	kdev::UhidDevice &pen = bed.hidraw(0x2F52, 0x6621);
	StubXrandr xrandr(secondary_at_right);
	TempDir dir;
	std::string png = dir.path() + "/stroke.png";
	// A diagonal stroke across the middle of the monitor, sent again until
	// the tool, 500 ms after the pen went up, stops.
	ToolRun r = tool({"draw", "--out", png, "--idle-ms", "500", "--seconds", "60"},
			 [&](const std::atomic<bool> &done) {
				 if (!opened(pen, done))
					 return;
				 std::this_thread::sleep_for(200ms);
				 for (int i = 0; i <= 200; i++) {
					 pen.inject(kdev::pen_report(uint16_t(5000 + i * 50), uint16_t(3000 + i * 35), 3000));
					 std::this_thread::sleep_for(2ms);
				 }
				 pen.inject(kdev::pen_report(15000, 10000, 0));
			 });
	ASSERT_EQ(r.status, 0) << r.err;
	QImage image(QString::fromStdString(png));
	ASSERT_FALSE(image.isNull()) << r.out << r.err;

	// The monitor's rectangle is drawn with a 5 % margin of its width on
	// every side; strokes are dark blue.
	double scale = image.width() / (1920 * 1.1);
	double pad = 1920 * 0.05 * scale;
	int strokes = 0, outside = 0;
	for (int y = 0; y < image.height(); y++) {
		for (int x = 0; x < image.width(); x++) {
			QColor c = image.pixelColor(x, y);
			if (c.blue() > 90 && c.red() < 80) {
				strokes++;
				outside += x < pad || x > pad + 1920 * scale || y < pad || y > pad + 1080 * scale;
			}
		}
	}
	EXPECT_GT(strokes, 100);
	EXPECT_EQ(outside, 0);
}
