// pendisplay-tool on the real kernel: status, watch and draw on a uhid pen, pens unplugged and plugged again, hidraw news,
// permissions, doctor's facts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <thread>

#include "test_pen.h"
#include "pen/hidraw_arrivals.h"
#include "pen/mode_notice.h"
#include "drawn_strokes.h"
#include "hid_recorder_check.h"
#include "kernel_devices.h"
#include "output_capture.h"
#include "recording.h"
#include "temp_dir.h"
#include "tool_run.h"

using namespace std::chrono_literals;

namespace {

constexpr unsigned nobody = 65534;

// Injects a stroke of n reports, a millisecond apart.
void stroke(kernel_hid::UhidDevice &pen, int n)
{
	for (int i = 0; i < n; i++) {
		pen.inject(test_pen::report(uint16_t(1000 + 10 * i), 6782, 300));
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

// Reads the follower's news as it comes until some of it is wanted; false
// when none is within timeout_ms.
bool wait_for_news(HidrawArrivals &arrivals, const std::function<bool(const HidrawNews &)> &wanted, int timeout_ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		pollfd p = {arrivals.fd(), POLLIN, 0};
		if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
			return false;
		if (wanted(arrivals.read()))
			return true;
	}
}

// Runs the tool while feed() injects reports, until the tool exits.
ProcessRun tool_fed(const std::vector<std::string> &args, const std::function<void(const std::atomic<bool> &)> &feed)
{
	ToolProcess child(args);
	if (child.pid() <= 0)
		return child.finish();
	std::atomic<bool> done{false};
	std::thread feeder([&] { feed(done); });
	// The tool ends on its own (its --seconds included): a minute more is a hang.
	child.wait(120000);
	done = true;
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

TEST(ToolOnKernel, StatusNamesTheKernelsNode)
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

TEST(ToolOnKernel, WatchPrintsWhatThePenSends)
{
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr(test_pen::desktop);
	// Reports before the tool listens are dropped: keep sending until it has 50.
	ProcessRun r = tool_fed({"watch", "--count", "50", "--seconds", "60"}, [&](const std::atomic<bool> &done) {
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

TEST(ToolOnKernel, DrawRendersAStrokeInsideThePenDisplay)
{
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string png = dir.path() + "/stroke.png";
	// A diagonal stroke across the middle of the monitor, sent again until
	// the tool, 500 ms after the pen went up, stops.
	ProcessRun r = tool_fed({"draw", "--out", png, "--idle-ms", "500", "--seconds", "60"},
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

TEST(ToolOnKernel, WatchFollowsThePenThroughDestroyAndCreate)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string rec = dir.path() + "/pen.rec";
	auto pen = std::make_unique<kernel_hid::UhidDevice>(test_pen::vendor, test_pen::product, test_pen::descriptor());
	std::string node = pen->path();
	ToolProcess watch({"watch", "--count", "60", "--seconds", "60", "--record", rec});
	// The tool has attached once its own reader is on the node.
	for (int i = 0; i < 500 && pen->opens() < 1; i++)
		usleep(10000);
	usleep(300000);
	stroke(*pen, 30);
	ASSERT_TRUE(watch.wait_for_out(" 300\n", 10000)) << watch.err();

	pen->unplug(); // UHID_DESTROY
	EXPECT_TRUE(watch.wait_for_err("the pen display at " + node + " is gone; waiting for it to return", 10000))
		<< watch.err();
	pen.reset();
	ASSERT_TRUE(kernel_hid::wait_for_path(node, false, 5000));

	pen = std::make_unique<kernel_hid::UhidDevice>(test_pen::vendor, test_pen::product, test_pen::descriptor()); // UHID_CREATE2
	EXPECT_TRUE(watch.wait_for_err("the pen display is back at " + pen->path(), 10000)) << watch.err();
	usleep(300000);
	stroke(*pen, 30);
	ProcessRun r = watch.finish(20000);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(point_lines(r.out).size(), 60u) << r.out;
	EXPECT_NE(r.out.find("summary: 60 reports"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find(", 1 interruption\n"), std::string::npos) << r.out;

	// The recording names the device and carries its real descriptor.
	std::vector<recording::RecordedReport> reports;
	recording::RecordedDevice device;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(read_file(rec), reports, error, &device)) << error;
	EXPECT_EQ(device.vendor, 0x2F52u);
	EXPECT_EQ(device.product, 0x6621u);
	EXPECT_EQ(device.node, node);
	EXPECT_EQ(device.descriptor, test_pen::descriptor());
	EXPECT_EQ(reports.size(), 60u) << "reports of both devices";
}

// A recording in hid-recorder's format of the kernel's own node is one
// hid-replay loads: the node's descriptor, name and path, times from the first report.
TEST(ToolOnKernel, HidRecorderRecordingOfTheKernelsNode)
{
	StubXrandr xrandr(test_pen::desktop);
	TempDir dir;
	std::string rec = dir.path() + "/pen.hid";
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(0x2F52, 0x6621);
	ToolProcess watch({"watch", "--count", "20", "--seconds", "60", "--record", rec, "--format", "hid-recorder"});
	ASSERT_TRUE(watch.wait_for_err("press Ctrl-C to stop", 10000)) << watch.err();
	usleep(300000);
	stroke(pen, 20);
	ProcessRun r = watch.finish(20000);
	ASSERT_EQ(r.status, 0) << r.err;

	std::string text = read_file(rec);
	EXPECT_EQ(hid_recorder_problem(text), "") << text;
	char phys[256] = {};
	int node = open(pen.path().c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_GE(node, 0);
	ASSERT_GE(ioctl(node, HIDIOCGRAWPHYS(sizeof phys - 1), phys), 0);
	close(node);
	EXPECT_NE(text.find("\nP: " + std::string(phys) + "\n"), std::string::npos) << text;
	std::vector<recording::RecordedReport> reports;
	recording::RecordedDevice device;
	std::string error;
	ASSERT_TRUE(recording::parse_recording(text, reports, error, &device)) << error;
	EXPECT_EQ(device.descriptor, test_pen::descriptor());
	EXPECT_EQ(device.name, "pendisplay test 2f52:6621");
	EXPECT_GE(reports.size(), 20u);
}

// The follower the watch and the bridge poll hears hidraw nodes come and
// go on the guest, where no udev daemon runs: without that news the watch
// below would not be tested on another device's removal at all.
TEST(ToolOnKernel, TheFollowerHearsHidrawNodesComeAndGo)
{
	HidrawArrivals arrivals;
	ASSERT_GE(arrivals.fd(), 0) << "no notice of hidraw nodes at all";
	auto mouse = std::make_unique<kernel_hid::UhidDevice>(0x046D, 0xC077, kernel_hid::mouse_descriptor());
	std::string node = mouse->path();
	auto some_node_added = [](const HidrawNews &n) { return n.added; };
	EXPECT_TRUE(wait_for_news(arrivals, some_node_added, 5000)) << "no news of " << node << " appearing";
	mouse.reset(); // UHID_DESTROY
	auto names_node = [&](const HidrawNews &n) {
		return std::find(n.removed.begin(), n.removed.end(), node) != n.removed.end();
	};
	EXPECT_TRUE(wait_for_news(arrivals, names_node, 5000)) << "no news of " << node << " going";
}

// Another device going away is not the pen's unplug.
TEST(ToolOnKernel, WatchGoesOnWhenAnotherDeviceGoes)
{
	StubXrandr xrandr(test_pen::desktop);
	auto mouse = std::make_unique<kernel_hid::UhidDevice>(0x046D, 0xC077, kernel_hid::mouse_descriptor());
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(0x2F52, 0x6621);
	ToolProcess watch({"watch", "--count", "40", "--seconds", "60"});
	ASSERT_TRUE(watch.wait_for_err("press Ctrl-C to stop", 10000)) << watch.err();
	usleep(300000);
	stroke(pen, 20);
	ASSERT_TRUE(watch.wait_for_out(" 300\n", 10000)) << watch.err();
	std::string mouse_node = mouse->path();
	mouse.reset(); // UHID_DESTROY of the other device
	ASSERT_TRUE(kernel_hid::wait_for_path(mouse_node, false, 5000));
	usleep(300000);
	stroke(pen, 20);
	ProcessRun r = watch.finish(20000);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err.find("is gone"), std::string::npos) << r.err;
	EXPECT_NE(r.out.find("summary: 40 reports"), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find("interruption"), std::string::npos) << r.out;
}

TEST(ToolOnKernel, APermissionProblemGivesTheReason)
{
	StubXrandr xrandr(test_pen::desktop);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	ASSERT_EQ(chmod(pen.path().c_str(), 0600), 0);

	ProcessRun status = tool_as(nobody, {"status"});
	EXPECT_EQ(status.status, 3) << status.err;
	EXPECT_NE(status.err.find(pen.path() + " cannot be opened: Permission denied"), std::string::npos) << status.err;

	ProcessRun doctor = tool_as(nobody, {"doctor"});
	EXPECT_EQ(doctor.status, 1) << doctor.out << doctor.err;
	EXPECT_NE(doctor.out.find("    pen display: yes\n    open:        no: Permission denied\n"), std::string::npos)
		<< doctor.out;
	EXPECT_NE(doctor.out.find("advice: cannot open " + pen.path() + " (Permission denied)"), std::string::npos)
		<< doctor.out;
}

// /dev/uinput that this user may not write: doctor names the rule, and
// under Wayland what the rule gives and what an administrator does instead.
TEST(ToolOnKernel, DoctorSaysWhatTheUinputRuleGivesUnderWayland)
{
	StubXrandr xrandr(test_pen::desktop);
	kernel_hid::Bed bed;
	bed.hidraw(test_pen::vendor, test_pen::product);
	struct stat was;
	ASSERT_EQ(stat("/dev/uinput", &was), 0);
	ASSERT_EQ(chmod("/dev/uinput", 0600), 0);
	const std::string wayland_advice = "advice: under Wayland the uinput rule lets every program of the user at the seat "
					   "type into any window";
	const struct {
		const char *wayland_display;
		bool says_wayland;
	} rows[] = {{nullptr, false}, {"wayland-test", true}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.wayland_display ? r.wayland_display : "X11");
		Settings session;
		if (r.wayland_display)
			session = {{"WAYLAND_DISPLAY", r.wayland_display}};
		ProcessRun doctor = tool_as(nobody, {"doctor"}, session);
		EXPECT_NE(doctor.out.find("uinput:        not writable: /dev/uinput: Permission denied: install the udev rule "
					  "70-pendisplay-uinput.rules"),
			  std::string::npos)
			<< doctor.out;
		EXPECT_EQ(doctor.out.find(wayland_advice) != std::string::npos, r.says_wayland) << doctor.out;
	}
	chmod("/dev/uinput", was.st_mode & 07777);
}

TEST(ToolOnKernel, DoctorReportsTheKernelsFacts)
{
	StubXrandr xrandr(test_pen::desktop);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &mouse = bed.decoy();
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	int held = open(pen.path().c_str(), O_RDONLY | O_CLOEXEC); // another program on the node
	ASSERT_GE(held, 0);
	TempDir runtime;
	chmod(runtime.path().c_str(), 0700);
	Settings session = {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", runtime.path()}};

	// No bridge: the pen is there, and still not usable in every program.
	ProcessRun alone = tool({"doctor"}, session);
	EXPECT_EQ(alone.status, 1) << alone.out << alone.err;
	EXPECT_NE(alone.out.find("bridge runs:   no: no bridge listens at " + runtime.path() + "/pendisplay/bridge-"),
		  std::string::npos)
		<< alone.out;
	EXPECT_NE(alone.out.find("uinput:        writable\n"), std::string::npos) << alone.out;

	// The bridge's own listener on the pen's node, as a running bridge holds it.
	setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
	ModeNotices notices;
	notices.listen(held);
	unsetenv("XDG_RUNTIME_DIR");
	ASSERT_GE(notices.fd(), 0);
	ProcessRun r = tool({"doctor"}, session);
	close(held);
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("bridge runs:   yes, process " + std::to_string(getpid()) + " at " + runtime.path()),
		  std::string::npos)
		<< r.out;
	EXPECT_NE(r.out.find("  " + pen.path() + "  2f52:6621"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("  " + mouse.path() + "  046d:c077"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("    file:        owner root, group root, mode 0600\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("    driver:      hid-generic\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("    uaccess:     unknown (no udev database)\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("    also open:   by process " + std::to_string(getpid())), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("library:       attached " + pen.path()), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("the pen display is usable"), std::string::npos) << r.out;
}

TEST(ToolOnKernel, AWaitForAnUnopenableNodeSaysWhyAndDoesNotSpin)
{
	// An xrandr that notes each run, where user nobody can run it.
	TempDir bin;
	chmod(bin.path().c_str(), 0777);
	std::string runs = bin.path() + "/runs";
	write_file(runs, "");
	chmod(runs.c_str(), 0666);
	write_file(bin.path() + "/xrandr", "#!/bin/sh\necho run >> " + runs + "\nprintf '%s' '" +
						   std::string(test_pen::desktop) + "'\n");
	chmod((bin.path() + "/xrandr").c_str(), 0755);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(0x2F52, 0x6621);
	ASSERT_EQ(chmod(pen.path().c_str(), 0600), 0);

	SpawnOptions options;
	options.preload = PENDISPLAY_VIRTUAL_LIBRARY;
	options.uid = int(nobody);
	options.settings = {{"PATH", bin.path() + ":" + getenv("PATH")}};
	SpawnedProcess watch(PENDISPLAY_TOOL, {"watch", "--wait", "--seconds", "60"}, options);
	ASSERT_TRUE(watch.wait_for_err(pen.path() + " cannot be opened: Permission denied", 10000)) << watch.err();
	size_t before = lines_of(read_file(runs), "run");
	// No notice comes while nothing changes: a wait that polled the
	// attach would ask xrandr about five times a second meanwhile.
	std::this_thread::sleep_for(std::chrono::milliseconds(2000));
	EXPECT_LE(lines_of(read_file(runs), "run"), before) << "the monitor query ran while nothing changed";

	// The rule applied: the mode changes and udev is told of the change.
	ASSERT_EQ(chmod(pen.path().c_str(), 0666), 0);
	std::string uevent = "/sys/class/hidraw/" + pen.path().substr(5) + "/uevent";
	write_file(uevent, "change");
	EXPECT_TRUE(watch.wait_for_err("pen display found at " + pen.path(), 10000)) << watch.err();
	watch.signal(SIGINT);
	ProcessRun r = watch.finish();
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(lines_of(r.err, "  " + pen.path() + " cannot be opened: Permission denied"), 1u) << r.err;
	EXPECT_EQ(r.err.find("no pen display yet"), std::string::npos) << r.err;
}
