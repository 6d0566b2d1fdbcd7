// pendisplay-tool bridge on the real kernel: uhid pen -> library -> bridge -> uinput -> evdev, read back with libevdev.
#include <gtest/gtest.h>

#include <dirent.h>
#include <libevdev/libevdev.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "bridge_support.h"
#include "kernel_devices.h"
#include "stub_xrandr.h"
#include "temp_dir.h"

using namespace bridge_test;

namespace {

// A primary monitor at +0+0 and the pen display at +1920+0; the desktop is
// 3840x1080 and the bridge is told so, as no X server runs here.
constexpr int monitor_x = test_pen::monitor_x, monitor_w = test_pen::monitor_width, monitor_h = test_pen::monitor_height;
const std::vector<std::string> desktop = {"--screen", "3840x1080"};

std::vector<std::string> with(std::vector<std::string> args)
{
	args.insert(args.begin(), desktop.begin(), desktop.end());
	return args;
}

struct Raw {
	int x, y, pressure;
};

Event abs_x(const Raw &r)
{
	return {EV_ABS, ABS_X, axis(library_x(r.x, monitor_x, monitor_w))};
}

Event abs_y(const Raw &r)
{
	return {EV_ABS, ABS_Y, axis(library_y(r.y, 0, monitor_h))};
}

Event pressure(int p)
{
	return {EV_ABS, ABS_PRESSURE, p};
}

const Event tool_in = {EV_KEY, BTN_TOOL_PEN, 1}, tool_out = {EV_KEY, BTN_TOOL_PEN, 0};
const Event touch_down = {EV_KEY, BTN_TOUCH, 1}, touch_up = {EV_KEY, BTN_TOUCH, 0};

// A pen on uhid, the library's xrandr, and a running bridge with its device open.
class Bridge : public testing::Test {
protected:
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice *pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	StubXrandr xrandr{test_pen::desktop};
	std::unique_ptr<BridgeProcess> bridge;
	std::string node;
	std::unique_ptr<EvdevReader> reader;

	void start(const std::vector<std::string> &args)
	{
		reader.reset();
		if (bridge) {
			ASSERT_EQ(bridge->stop(), 0) << bridge->log();
		}
		bridge = std::make_unique<BridgeProcess>(with(args));
		node = wait_for_device("pendisplay pen", 15000);
		ASSERT_FALSE(node.empty()) << bridge->log();
		reader = std::make_unique<EvdevReader>(node);
		ASSERT_TRUE(reader->ok()) << node;
	}
	void inject(const std::vector<Raw> &points)
	{
		for (const Raw &r : points)
			pen->inject(test_pen::report(uint16_t(r.x), uint16_t(r.y), uint16_t(r.pressure)));
	}
	bool log_says(const std::string &text, int timeout_ms)
	{
		for (int waited = 0; waited < timeout_ms; waited += 20) {
			if (bridge->log().find(text) != std::string::npos)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return false;
	}
};

// One guest boot a suite.
using BridgeDevice = Bridge;
using BridgeFollow = Bridge;
using BridgeRate = Bridge;

} // namespace

TEST_F(BridgeDevice, IsADisplayTabletOverTheWholeDesktop)
{
	start({});
	libevdev *d = reader->dev();
	EXPECT_STREQ(libevdev_get_name(d), "pendisplay pen");
	EXPECT_EQ(libevdev_get_id_bustype(d), BUS_USB);
	EXPECT_EQ(libevdev_get_id_vendor(d), test_pen::vendor);
	EXPECT_EQ(libevdev_get_id_product(d), 0x6621);
	EXPECT_TRUE(libevdev_has_property(d, INPUT_PROP_DIRECT));
	for (int prop = 0; prop < INPUT_PROP_CNT; prop++)
		EXPECT_EQ(libevdev_has_property(d, prop), prop == INPUT_PROP_DIRECT) << "property " << prop;

	std::vector<std::pair<int, int>> codes;
	for (int type : {EV_KEY, EV_REL, EV_ABS, EV_MSC, EV_SW, EV_LED, EV_FF})
		for (int code = 0; code <= libevdev_event_type_get_max(type); code++)
			if (libevdev_has_event_code(d, type, code))
				codes.push_back({type, code});
	EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{EV_KEY, BTN_TOOL_PEN},
							   {EV_KEY, BTN_TOUCH},
							   {EV_ABS, ABS_X},
							   {EV_ABS, ABS_Y},
							   {EV_ABS, ABS_PRESSURE}}));

	struct Axis {
		int code, maximum, resolution;
	} axes[] = {{ABS_X, 7679, 8}, {ABS_Y, 2159, 8}, {ABS_PRESSURE, 2047, 0}};
	for (const Axis &a : axes) {
		const input_absinfo *info = libevdev_get_abs_info(d, unsigned(a.code));
		ASSERT_NE(info, nullptr) << a.code;
		EXPECT_EQ(info->minimum, 0) << libevdev_event_code_get_name(EV_ABS, unsigned(a.code));
		EXPECT_EQ(info->maximum, a.maximum) << libevdev_event_code_get_name(EV_ABS, unsigned(a.code));
		EXPECT_EQ(info->resolution, a.resolution) << libevdev_event_code_get_name(EV_ABS, unsigned(a.code));
	}
}

TEST_F(BridgeDevice, PressureRangeFollowsTheOption)
{
	struct Row {
		std::vector<std::string> args;
		int maximum;
	} rows[] = {{{}, 2047}, {{"--pressure-max", "1023"}, 1023}, {{"--pressure-max=65535"}, 65535}};
	for (const Row &r : rows) {
		start(r.args);
		const input_absinfo *info = libevdev_get_abs_info(reader->dev(), ABS_PRESSURE);
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->maximum, r.maximum) << r.args.size();
	}
}

TEST_F(BridgeDevice, StrokeArrivesFrameByFrameInOrder)
{
	start({"--proximity-timeout", "1500"});
	std::vector<Raw> stroke = {{5000, 3000, 0}, {6000, 3500, 200}, {7000, 4000, 600}, {8000, 4500, 900}, {9000, 5000, 400}, {10000, 5500, 0}};
	inject(stroke);
	// The kernel passes on only what changed: the first frame's pressure
	// of 0 is the axis's value already. While touching the pressure starts
	// above libinput's tip, 103 of 2047: raw 200 is 103 + 200 * 1944 / 2047.
	std::vector<Frame> expected = {
		{tool_in, abs_x(stroke[0]), abs_y(stroke[0])},
		{abs_x(stroke[1]), abs_y(stroke[1]), pressure(293), touch_down},
		{abs_x(stroke[2]), abs_y(stroke[2]), pressure(673)},
		{abs_x(stroke[3]), abs_y(stroke[3]), pressure(958)},
		{abs_x(stroke[4]), abs_y(stroke[4]), pressure(483)},
		{abs_x(stroke[5]), abs_y(stroke[5]), pressure(0), touch_up},
		{tool_out},
	};
	std::vector<Frame> got = reader->frames(expected.size(), 5000);
	// Nothing else follows.
	for (const Frame &f : reader->frames(1, 500))
		got.push_back(f);
	EXPECT_EQ(got, expected) << show(got);

	// Beyond full scale the library maps past the monitor; the bridge keeps
	// the point on the monitor's last pixel and the pressure at its maximum.
	inject({{65535, 65535, 65535}});
	got = reader->frames(2, 5000);
	EXPECT_EQ(got, (std::vector<Frame>{{tool_in, {EV_ABS, ABS_X, axis(3839)}, {EV_ABS, ABS_Y, axis(1079)}, pressure(2047), touch_down},
					   {pressure(0), touch_up, tool_out}}))
		<< show(got);
	EXPECT_EQ(reader->dropped(), 0);
}

TEST_F(BridgeDevice, TouchFollowsThresholdAndHoverOnly)
{
	struct Row {
		std::vector<std::string> args;
		std::vector<int> touches;   // BTN_TOUCH values in order
		std::vector<int> pressures; // ABS_PRESSURE values the kernel passed on
	} rows[] = {
		{{}, {1, 0}, {293, 673, 958, 483, 0}},
		// From the threshold: raw 600 is 103 + 100 / 1547 of the rest.
		{{"--tip-threshold", "500"}, {1, 0}, {228, 605, 0}},
		{{"--tip-threshold=900"}, {}, {}},
		{{"--no-touch"}, {}, {}},
	};
	std::vector<Raw> stroke = {{5000, 3000, 200}, {6000, 3100, 600}, {7000, 3200, 900}, {8000, 3300, 400}};
	for (const Row &r : rows) {
		std::vector<std::string> args = r.args;
		args.insert(args.end(), {"--proximity-timeout", "1500"});
		start(args);
		inject(stroke);
		std::vector<Frame> got = reader->frames(stroke.size() + 1, 4000);
		ASSERT_EQ(got.size(), stroke.size() + 1) << show(got);
		std::vector<int> touches, pressures;
		for (const Frame &f : got)
			for (const Event &e : f) {
				if (e.type == EV_KEY && e.code == BTN_TOUCH)
					touches.push_back(e.value);
				if (e.type == EV_ABS && e.code == ABS_PRESSURE)
					pressures.push_back(e.value);
			}
		EXPECT_EQ(touches, r.touches) << show(got);
		EXPECT_EQ(pressures, r.pressures) << "no pressure while not touching\n"
						  << show(got);
		EXPECT_EQ(got.back().back(), tool_out) << show(got);
	}
}

TEST_F(BridgeDevice, OutOfProximityAfterTheTimeout)
{
	start({});
	inject({{5000, 3000, 300}});
	std::vector<Frame> got = reader->frames(3, 3000);
	ASSERT_EQ(got.size(), 2u) << show(got);
	EXPECT_EQ(got[1], (Frame{pressure(0), touch_up, tool_out}));
}

TEST_F(BridgeFollow, ReplugKeepsTheDeviceAndResumes)
{
	start({"--proximity-timeout", "5000"});
	inject({{5000, 3000, 300}});
	ASSERT_EQ(reader->frames(1, 5000).size(), 1u);
	std::string old_path = pen->path();
	pen->unplug();
	ASSERT_TRUE(kernel_hid::wait_for_path(old_path, false, 5000));
	ASSERT_TRUE(log_says("pen unplugged", 5000)) << bridge->log();
	// The pen left in the middle of a stroke: it goes out of proximity.
	EXPECT_EQ(reader->frames(1, 3000), (std::vector<Frame>{{pressure(0), touch_up, tool_out}}));
	EXPECT_EQ(wait_for_device("pendisplay pen", 0), node);
	EXPECT_EQ(reader->error(), 0);

	pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	ASSERT_TRUE(log_says("pen back", 10000)) << bridge->log();
	Raw back = {12000, 6000, 700};
	inject({back});
	std::vector<Frame> got = reader->frames(1, 5000);
	EXPECT_EQ(got, (std::vector<Frame>{{tool_in, abs_x(back), abs_y(back), pressure(768), touch_down}}))
		<< show(got) << bridge->log();
	EXPECT_EQ(wait_for_device("pendisplay pen", 0), node) << "the same event node throughout";
	EXPECT_EQ(reader->error(), 0);
}

namespace {

// Waits until the process runs this many threads; the count it ended at.
size_t wait_for_threads(pid_t pid, size_t want)
{
	size_t n = 0;
	for (int waited = 0; waited < 10000; waited += 20) {
		n = 0;
		if (DIR *d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
			while (dirent *e = readdir(d))
				n += e->d_name[0] != '.';
			closedir(d);
		}
		if (n == want)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return n;
}

} // namespace

// Without its pen the bridge goes on without the library's reader thread,
// which would wake a thousand times a second until the pen came back. The
// points before the unplug still count for --once; a stop while the pen is
// away removes the device.
TEST_F(BridgeFollow, AwayFromThePenTheReaderIsGone)
{
	start({"--proximity-timeout", "5000", "--once", "2"});
	inject({{5000, 3000, 300}});
	ASSERT_EQ(reader->frames(1, 5000).size(), 1u);
	pen->unplug();
	ASSERT_TRUE(log_says("pen unplugged", 5000)) << bridge->log();
	EXPECT_EQ(wait_for_threads(bridge->pid(), 1), 1u) << bridge->log();
	pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	ASSERT_TRUE(log_says("pen back", 10000)) << bridge->log();
	inject({{6000, 3000, 300}});
	EXPECT_EQ(reader->frames(1, 5000).size(), 1u) << bridge->log();
	EXPECT_EQ(bridge->wait(10000), 0) << bridge->log();
	EXPECT_NE(bridge->log().find("bridge: stopped after 2 points"), std::string::npos) << bridge->log();

	start({"--proximity-timeout", "5000"});
	pen->unplug();
	ASSERT_TRUE(log_says("pen unplugged", 5000)) << bridge->log();
	EXPECT_EQ(wait_for_threads(bridge->pid(), 1), 1u) << bridge->log();
	EXPECT_EQ(bridge->stop(), 0) << bridge->log();
	EXPECT_NE(bridge->log().find("bridge: stopped after 0 points"), std::string::npos) << bridge->log();
	EXPECT_EQ(wait_for_device("pendisplay pen", 0), "") << "the device went with the bridge";
	bridge.reset();
	pen = &bed.hidraw(test_pen::vendor, test_pen::product);
}

TEST_F(BridgeFollow, SigtermRemovesTheDevice)
{
	for (int signal : {SIGTERM, SIGINT}) {
		start({"--proximity-timeout", "5000"});
		inject({{5000, 3000, 300}});
		ASSERT_EQ(reader->frames(1, 5000).size(), 1u);
		EXPECT_EQ(bridge->stop(signal), 0) << bridge->log();
		// Evdev drops what a reader had not read yet when the device goes.
		reader->frames(2, 3000);
		EXPECT_EQ(reader->error(), ENODEV);
		EXPECT_TRUE(kernel_hid::wait_for_path(node, false, 3000)) << node;
		EXPECT_EQ(wait_for_device("pendisplay pen", 0), "");
		EXPECT_NE(bridge->log().find("removed"), std::string::npos) << bridge->log();
		bridge.reset();
	}
}

namespace {

// Sends count reports at rate per second on an absolute clock.
// Sends count reports at rate per second on an absolute clock; sent, when
// given, gets each report's time of sending.
void feed(kernel_hid::UhidDevice &pen, int count, int rate, std::vector<double> *sent = nullptr)
{
	timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	long period_ns = 1000000000L / rate;
	for (int i = 0; i < count; i++) {
		// Every report moves, so every one is a frame of its own.
		kernel_hid::Bytes report = test_pen::report(uint16_t(1000 + (i % 2) * 10000 + i % 1000), uint16_t(3000 + i % 2000), 500);
		if (sent) {
			timespec now;
			clock_gettime(CLOCK_MONOTONIC, &now);
			sent->push_back(double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3);
		}
		pen.inject(report);
		next.tv_nsec += period_ns;
		if (next.tv_nsec >= 1000000000L) {
			next.tv_nsec -= 1000000000L;
			next.tv_sec++;
		}
		clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
	}
}

long positions(const std::vector<Frame> &frames)
{
	long n = 0;
	for (const Frame &f : frames)
		for (const Event &e : f)
			n += e.type == EV_ABS && e.code == ABS_X;
	return n;
}

} // namespace

TEST_F(BridgeRate, EveryFrameArrivesAtOneKilohertz)
{
	constexpr int count = 10000;
	start({"--once", std::to_string(count)});
	std::vector<Frame> got;
	std::vector<double> sent;
	sent.reserve(count);
	auto begin = std::chrono::steady_clock::now();
	std::thread reading([&] { got = reader->frames(count + 1, 5000); });
	feed(*pen, count, 1000, &sent);
	reading.join();
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
	EXPECT_EQ(bridge->wait(10000), 0) << bridge->log();
	printf("figure: bridge at 1 kHz: %ld of %d points arrived as frames, %.0f frames/s, %ld overflows\n",
	       positions(got), count, double(positions(got)) / seconds, reader->dropped());
	// The kernel stamps each frame when the bridge writes it: from the uhid
	// report to the tablet's frame, through hidraw, the library's reader,
	// the hand-over to the bridge and uinput. Emulation's figures (TCG).
	const std::vector<double> &stamped = reader->frame_times();
	if (stamped.size() >= sent.size()) {
		std::vector<double> latency;
		for (size_t i = 0; i < sent.size(); i++)
			latency.push_back(stamped[i] - sent[i]);
		std::sort(latency.begin(), latency.end());
		printf("figure: bridge latency, uhid report to uinput frame: median %.0f us, p99 %.0f us, max %.0f us\n",
		       latency[latency.size() / 2], latency[latency.size() * 99 / 100], latency.back());
	}
	EXPECT_EQ(positions(got), count) << bridge->log();
	EXPECT_EQ(reader->dropped(), 0);
}

// A reader that never reads fills evdev's buffer; that costs it frames
// (SYN_DROPPED), never the bridge or the library's reader.
TEST_F(BridgeRate, AReaderThatDoesNotReadBlocksNothing)
{
	constexpr int count = 2000;
	start({"--proximity-timeout", "5000"});
	feed(*pen, count, 1000);
	std::vector<Frame> got = reader->frames(count, 1000);
	EXPECT_GT(reader->dropped(), 0);
	EXPECT_LT(got.size(), size_t(count));
	EXPECT_EQ(bridge->stop(), 0) << bridge->log();
	// Nothing was dropped on the bridge's side and every frame went out.
	EXPECT_NE(bridge->log().find(" points (0 dropped, 0 frames not written)"), std::string::npos) << bridge->log();
}

namespace {

// What a reader of the device knows after each frame: the kernel passes on
// only the values that changed, so each frame's values carry forward.
struct State {
	int x = 0, y = 0, pressure = 0;
	bool touching = false;
	bool operator==(const State &) const = default;
};
std::ostream &operator<<(std::ostream &os, const State &s)
{
	return os << "(" << s.x << ", " << s.y << ", pressure " << s.pressure << (s.touching ? ", touching)" : ")");
}

// s: what was known before the frames.
std::vector<State> states(const std::vector<Frame> &frames, State &s)
{
	std::vector<State> out;
	for (const Frame &f : frames) {
		bool position = false;
		for (const Event &e : f) {
			if (e.type == EV_ABS && e.code == ABS_X)
				s.x = e.value, position = true;
			if (e.type == EV_ABS && e.code == ABS_Y)
				s.y = e.value, position = true;
			if (e.type == EV_ABS && e.code == ABS_PRESSURE)
				s.pressure = e.value, position = true;
			if (e.type == EV_KEY && e.code == BTN_TOUCH)
				s.touching = e.value, position = true;
		}
		if (position)
			out.push_back(s);
	}
	return out;
}

// The bridge on the pen with its profile in a folder of the test's own:
// the library's choice is HDMI-1, so the bridge reads 2f52:6621@HDMI-1.conf.
class BridgeProfile : public Bridge {
protected:
	TempDir config;
	std::string folder = config.path() + "/pendisplay";
	std::string file = folder + "/2f52:6621@HDMI-1.conf";

	// The folder is there from the start, so that each change the test
	// makes is one change of the file.
	void SetUp() override
	{
		setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
		ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	}
	// As a save writes it: a temporary file in the folder, renamed over.
	void save(const std::string &text)
	{
		std::string temporary = folder + "/.profile.tmp";
		std::ofstream(temporary) << text;
		ASSERT_EQ(rename(temporary.c_str(), file.c_str()), 0);
	}
	size_t said(const std::string &text) const
	{
		size_t n = 0;
		std::string log = bridge->log();
		for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
			n++;
		return n;
	}
	// Waits for the bridge's count-th line that says the file changed.
	bool applied_change(size_t count)
	{
		std::string text = "bridge: profile " + file + " changed;";
		for (int waited = 0; waited < 10000; waited += 20) {
			if (said(text) >= count)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return false;
	}
	std::vector<State> stroke(const std::vector<Raw> &points)
	{
		inject(points);
		return states(reader->frames(points.size(), 5000), seen);
	}
	State seen; // carried from stroke to stroke while the pen stays in proximity
};

// The library's pixels of a raw point, and through the calibration
// "1 0 0.1 0 0.5 0.25": a tenth of the width to the right, half the
// height from a quarter down.
int plain_x(const Raw &r)
{
	return axis(library_x(r.x, monitor_x, monitor_w));
}
int plain_y(const Raw &r)
{
	return axis(library_y(r.y, 0, monitor_h));
}
int calibrated_x(const Raw &r)
{
	return axis(library_x(r.x, monitor_x, monitor_w) + monitor_w / 10);
}
int calibrated_y(const Raw &r)
{
	return axis((library_y(r.y, 0, monitor_h) + monitor_h / 2) / 2);
}

const char calibrated_profile[] = "# a shifted, squeezed panel, a soft worn tip\n"
				  "calibration = 1 0 0.1 0 0.5 0.25\n"
				  "pressure-range = 100 1100\n"
				  "pressure-curve = 0 0.6 0.4 1\n"
				  "tip-threshold = 400\n"
				  "proximity-timeout = 1500\n";

} // namespace

TEST_F(BridgeProfile, CalibrationCurveRangeAndThresholdAtStart)
{
	save(calibrated_profile);
	start({});
	ASSERT_TRUE(log_says("bridge: profile " + file + ": applied calibration, pressure-curve, pressure-range, "
							 "tip-threshold, proximity-timeout",
			     5000))
		<< bridge->log();
	// Raw pressure 350 is below the threshold 400: no touch, no pressure.
	// 600 is 2/7 of the way from the threshold to the range's top 1100: the
	// soft curve makes it 0.736, onto 103..2047; 1100 and above is full.
	std::vector<Raw> points = {{5000, 3000, 350}, {6000, 4000, 600}, {7000, 5000, 1100}, {8000, 6000, 1900}, {9000, 7000, 50}};
	std::vector<State> expected = {
		{calibrated_x(points[0]), calibrated_y(points[0]), 0, false},
		{calibrated_x(points[1]), calibrated_y(points[1]), 1533, true},
		{calibrated_x(points[2]), calibrated_y(points[2]), 2047, true},
		{calibrated_x(points[3]), calibrated_y(points[3]), 2047, true},
		{calibrated_x(points[4]), calibrated_y(points[4]), 0, false},
	};
	EXPECT_EQ(stroke(points), expected) << bridge->log();
	// The profile's timeout (1500 ms) holds the pen in proximity past the
	// bridge's own 100 ms.
	EXPECT_TRUE(reader->frames(1, 700).empty());
}

TEST_F(BridgeProfile, AChangeWhileRunningAppliesWithoutARestart)
{
	start({"--proximity-timeout", "5000"});
	ASSERT_TRUE(log_says("bridge: profile " + file + ": no such file, the defaults apply", 5000)) << bridge->log();
	Raw a = {5000, 3000, 600};
	EXPECT_EQ(stroke({a}), (std::vector<State>{{plain_x(a), plain_y(a), 673, true}}));

	// Renamed over, as config saves it.
	save(calibrated_profile);
	ASSERT_TRUE(applied_change(1)) << bridge->log();
	Raw b = {6000, 4000, 600};
	EXPECT_EQ(stroke({b}), (std::vector<State>{{calibrated_x(b), calibrated_y(b), 1533, true}})) << bridge->log();
	EXPECT_NE(bridge->log().find("bridge: --proximity-timeout 5000 wins over the profile's proximity-timeout 1500"),
		  std::string::npos)
		<< bridge->log();

	// Written in place by an editor, with a bad line: it is named with its
	// line, once, and the rest applies.
	std::ofstream(file) << "rotation = sideways\npressure-range = 0 1000\n";
	ASSERT_TRUE(applied_change(2)) << bridge->log();
	EXPECT_EQ(said("profile " + file + " line 1: rotation wants normal, left, inverted or right, not 'sideways'"), 1u)
		<< bridge->log();
	Raw c = {7000, 5000, 500};
	EXPECT_EQ(stroke({c}), (std::vector<State>{{plain_x(c), plain_y(c), 1075, true}})) << bridge->log();

	// Removed: the defaults again.
	ASSERT_EQ(unlink(file.c_str()), 0);
	ASSERT_TRUE(applied_change(3)) << bridge->log();
	Raw d = {8000, 6000, 500};
	EXPECT_EQ(stroke({d}), (std::vector<State>{{plain_x(d), plain_y(d), 578, true}})) << bridge->log();
	EXPECT_EQ(reader->dropped(), 0);
}

// A threshold the pen never exceeds is refused, naming the pen's range;
// one the profile's range makes unreachable falls back, and says so.
TEST_F(BridgeProfile, AThresholdThePenNeverReachesIsRefused)
{
	BridgeProcess refused(with({"--tip-threshold", "5000"}));
	EXPECT_EQ(refused.wait(15000), 2) << refused.log();
	EXPECT_NE(refused.log().find("bridge: --tip-threshold 5000: tip threshold 5000 is not below the pen's pressure "
				     "range 0..2047"),
		  std::string::npos)
		<< refused.log();
	EXPECT_EQ(wait_for_device("pendisplay pen", 0), "") << "no device was made";

	save("pressure-range = 0 800\n");
	start({"--tip-threshold", "900", "--proximity-timeout", "5000"});
	ASSERT_TRUE(log_says("touching above the range's minimum 0 instead", 5000)) << bridge->log();
	Raw a = {5000, 3000, 300};
	EXPECT_EQ(stroke({a}), (std::vector<State>{{plain_x(a), plain_y(a), 832, true}})) << bridge->log();
}
