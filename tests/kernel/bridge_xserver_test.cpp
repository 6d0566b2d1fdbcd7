// The bridge on a real X server in the guest: Xorg with the dummy video and libinput input drivers, udev, the real xrandr.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bridge_support.h"
#include "kernel_devices.h"
#include "output_capture.h"
#include "temp_dir.h"

using namespace bridge_test;

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

bool run(const std::string &command)
{
	fflush(nullptr);
	return system(command.c_str()) == 0;
}

// Xorg on a configuration of its own. Its input classes come from the
// folder: by default one of the test's own, which takes the bridge's device
// only; Debian's stock folder gives its libinput catch-all.
const char own_input_class[] = "Section \"InputClass\"\n"
			       "  Identifier \"pendisplay pen\"\n"
			       "  MatchProduct \"pendisplay pen\"\n"
			       "  MatchDevicePath \"/dev/input/event*\"\n"
			       "  Driver \"libinput\"\n"
			       "EndSection\n";
const char stock_config_folder[] = "/usr/share/X11/xorg.conf.d";

class GuestX {
public:
	explicit GuestX(const char *config_folder = "/tmp/xorg.conf.d")
	{
		mkdir("/tmp/xorg.conf.d", 0755);
		if (FILE *f = fopen("/tmp/xorg.conf.d/pen.conf", "w")) {
			fputs(own_input_class, f);
			fclose(f);
		}
		int pipefd[2];
		if (pipe(pipefd) < 0)
			return;
		std::string fdarg = std::to_string(pipefd[1]);
		const char *argv[] = {"/usr/lib/xorg/Xorg", "-noreset", "-nolisten", "tcp", "-config",
				      PENDISPLAY_XORG_CONF, "-configdir", config_folder, "-logfile",
				      "/tmp/Xorg.log", "-displayfd", fdarg.c_str(), nullptr};
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 1, "/tmp/Xorg.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
		posix_spawn_file_actions_addclose(&actions, pipefd[0]);
		fflush(nullptr);
		if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0)
			pid_ = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(pipefd[1]);
		std::string number;
		pollfd p = {pipefd[0], POLLIN, 0};
		char c;
		while (pid_ > 0 && poll(&p, 1, 30000) > 0 && read(pipefd[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(pipefd[0]);
		if (!number.empty()) {
			display_ = ":" + number;
			setenv("DISPLAY", display_.c_str(), 1);
		}
	}
	~GuestX()
	{
		if (pid_ > 0) {
			kill(pid_, SIGTERM);
			waitpid(pid_, nullptr, 0);
		}
	}
	bool running() const { return !display_.empty(); }
	static std::string log() { return read_file("/tmp/Xorg.out") + read_file("/tmp/Xorg.log"); }

private:
	pid_t pid_ = -1;
	std::string display_;
};

// The X server's view: the pointer, and XInput2 events of the pen.
class XClient {
public:
	XClient() : d_(XOpenDisplay(nullptr)) {}
	~XClient()
	{
		if (d_)
			XCloseDisplay(d_);
	}
	Display *display() const { return d_; }
	void pointer(int &x, int &y) const
	{
		Window root, child;
		int wx, wy;
		unsigned mask;
		XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &x, &y, &wx, &wy, &mask);
	}
	// Waits for an input device whose name starts with the pen's.
	bool wait_for_pen(int timeout_ms) const
	{
		for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
			if (pen_device() >= 0)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return false;
	}
	int pen_device() const
	{
		int n, found = -1;
		XIDeviceInfo *info = XIQueryDevice(d_, XIAllDevices, &n);
		for (int i = 0; i < n; i++)
			if (!strncmp(info[i].name, "pendisplay pen", 14) && info[i].use != XIMasterPointer)
				found = info[i].deviceid;
		XIFreeDeviceInfo(info);
		return found;
	}
	void select_pen_events()
	{
		unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
		XISetMask(bits, XI_Motion);
		XISetMask(bits, XI_ButtonPress);
		XISetMask(bits, XI_ButtonRelease);
		XIEventMask mask = {XIAllDevices, int(sizeof bits), bits};
		XISelectEvents(d_, DefaultRootWindow(d_), &mask, 1);
		// Once the server has answered, it delivers every event that follows.
		XSync(d_, False);
	}

	// Whether pen_events takes the events of every slave device.
	bool all_sources = false;

	struct PenEvent {
		int type;
		double x, y;
		double pressure;     // -1 when the event carries none
		double pressure_max; // the valuator's maximum
	};
	// The pen's events until count came or timeout_ms passed without one.
	std::vector<PenEvent> pen_events(size_t count, int timeout_ms)
	{
		std::vector<PenEvent> out;
		int opcode, event, error;
		if (!XQueryExtension(d_, "XInputExtension", &opcode, &event, &error))
			return out;
		auto last = Clock::now();
		while (out.size() < count && Clock::now() - last < std::chrono::milliseconds(timeout_ms)) {
			if (!XPending(d_)) {
				pollfd p = {ConnectionNumber(d_), POLLIN, 0};
				poll(&p, 1, 50);
				continue;
			}
			XEvent ev;
			XNextEvent(d_, &ev);
			XGenericEventCookie *cookie = &ev.xcookie;
			if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(d_, cookie))
				continue;
			auto *e = static_cast<XIDeviceEvent *>(cookie->data);
			double p = -1, top = 0;
			if (e->deviceid == e->sourceid && (all_sources || is_pen(e->sourceid))) {
				int axis = pressure_axis(e->sourceid, &top);
				double *value = e->valuators.values;
				for (int i = 0; i < e->valuators.mask_len * 8; i++) {
					if (!XIMaskIsSet(e->valuators.mask, i))
						continue;
					if (i == axis)
						p = *value;
					value++;
				}
				out.push_back({e->evtype, e->root_x, e->root_y, p, top});
				last = Clock::now();
			}
			XFreeEventData(d_, cookie);
		}
		return out;
	}

private:
	// The driver's tablet device and the pen tool's sub-device it makes.
	bool is_pen(int device) const
	{
		int n;
		XIDeviceInfo *info = XIQueryDevice(d_, device, &n);
		bool pen = info && n == 1 && !strncmp(info[0].name, "pendisplay pen", 14);
		if (info)
			XIFreeDeviceInfo(info);
		return pen;
	}
	int pressure_axis(int device, double *top = nullptr) const
	{
		int n, axis = -1;
		Atom label = XInternAtom(d_, "Abs Pressure", False);
		XIDeviceInfo *info = XIQueryDevice(d_, device, &n);
		for (int i = 0; info && i < info[0].num_classes; i++) {
			auto *v = reinterpret_cast<XIValuatorClassInfo *>(info[0].classes[i]);
			if (v->type != XIValuatorClass || v->label != label)
				continue;
			axis = v->number;
			if (top)
				*top = v->max;
		}
		if (info)
			XIFreeDeviceInfo(info);
		return axis;
	}
	Display *d_;
};

// Raw position of a desktop pixel on the pen's monitor at +x0+0, 1920x1080:
// the smallest raw value the library maps onto it.
int raw_x(int px, int x0)
{
	return int(std::ceil((px - x0) * 21691.0 / 1920));
}

int raw_y(int py)
{
	return int(std::ceil(py * 13563.0 / 1080));
}

// udevd makes the device records that the X server and libinput read, and
// announces the bridge's device when it appears.
void start_udev()
{
	if (access("/run/udev/control", F_OK) == 0)
		return;
	run("/lib/systemd/systemd-udevd --daemon >/tmp/udevd.log 2>&1");
	for (int i = 0; i < 200 && access("/run/udev/control", F_OK) != 0; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Two monitors as in the demo: the primary 1920x1080 at +0+0, the pen
// display 1920x1080 at +1920+0; then the pen, and the bridge.
class BridgeOnX : public testing::Test {
protected:
	static void SetUpTestSuite() { start_udev(); }
	void SetUp() override
	{
		ASSERT_EQ(access("/run/udev/control", F_OK), 0) << read_file("/tmp/udevd.log");
		ASSERT_TRUE(x.running()) << GuestX::log();
		ASSERT_TRUE(run("xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --pos 1920x0"));
		pen = &bed.hidraw(test_pen::vendor, test_pen::product);
		ASSERT_TRUE(client.display());
	}
	void start_bridge(const std::vector<std::string> &args)
	{
		bridge = std::make_unique<BridgeProcess>(args);
		node = wait_for_device("pendisplay pen", 15000);
		ASSERT_FALSE(node.empty()) << bridge->log();
		ASSERT_TRUE(client.wait_for_pen(15000)) << bridge->log() << GuestX::log();
	}
	void inject(int raw_x, int raw_y, int pressure)
	{
		pen->inject(test_pen::report(uint16_t(raw_x), uint16_t(raw_y), uint16_t(pressure)));
	}
	// Waits until the pointer has moved off where it stood, then for it to settle.
	void pointer_after_move(int from_x, int from_y, int &x, int &y, int timeout_ms = 6000)
	{
		x = from_x, y = from_y;
		for (int i = 0; i < timeout_ms / 20 && x == from_x && y == from_y; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			client.pointer(x, y);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		client.pointer(x, y);
	}

	GuestX x;
	XClient client;
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice *pen = nullptr;
	std::unique_ptr<BridgeProcess> bridge;
	std::string node;
};

} // namespace

// Each point comes into proximity anew: libinput smooths the positions of a
// tool that stays in proximity, and starts afresh when it comes in.
TEST_F(BridgeOnX, PointerStandsOnTheLibrarysPixel)
{
	start_bridge({});
	EvdevReader tablet(node);
	ASSERT_TRUE(tablet.ok());
	struct Row {
		int x, y;
	} rows[] = {{2880, 540}, {1920, 0}, {3839, 1079}, {2000, 77}};
	for (const Row &r : rows) {
		int before_x, before_y, px, py;
		client.pointer(before_x, before_y);
		inject(raw_x(r.x, 1920), raw_y(r.y), 0);
		pointer_after_move(before_x, before_y, px, py);
		EXPECT_EQ(px, r.x) << "pixel " << r.x << "," << r.y << "\n"
				   << bridge->log();
		EXPECT_EQ(py, r.y) << "pixel " << r.x << "," << r.y;
		// Out of proximity again after 100 ms, before the next point.
		std::vector<Frame> frames = tablet.frames(2, 5000);
		ASSERT_FALSE(frames.empty());
		ASSERT_EQ(frames.back().back(), (Event{EV_KEY, BTN_TOOL_PEN, 0})) << show(frames);
	}
}

// A replug keeps the tablet device, so the X server's device and whatever
// was set on it stay; the pen lands on the library's pixel again.
TEST_F(BridgeOnX, AReplugKeepsTheXDeviceAndTheLibrarysPixel)
{
	start_bridge({});
	int device = client.pen_device();
	ASSERT_GE(device, 0);
	pen->unplug();
	ASSERT_TRUE(bridge->says("pen unplugged")) << bridge->log();
	pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	ASSERT_TRUE(bridge->says("pen back on " + node)) << bridge->log();
	EXPECT_EQ(client.pen_device(), device) << "the X server's device throughout";
	int before_x, before_y, px, py;
	client.pointer(before_x, before_y);
	inject(raw_x(2880, 1920), raw_y(540), 0);
	pointer_after_move(before_x, before_y, px, py);
	EXPECT_EQ(px, 2880) << bridge->log();
	EXPECT_EQ(py, 540);
}

TEST_F(BridgeOnX, StrokeThroughXInput2CarriesThePressure)
{
	start_bridge({"--proximity-timeout", "3000"});
	client.select_pen_events();
	// The driver makes the pen tool's device when the pen first comes into
	// proximity, which on a busy machine takes a while: the stroke goes on
	// once the hover has come through, and each point once the last one has.
	std::vector<XClient::PenEvent> events;
	for (int i = 0; i < 10 && events.empty(); i++) {
		inject(raw_x(2500, 1920), raw_y(400), 0);
		events = client.pen_events(1, 3000);
	}
	ASSERT_FALSE(events.empty()) << "the pen's hover never reached the X client\n"
				     << bridge->log();
	struct Point {
		int x, y, pressure;
	} stroke[] = {{2510, 402, 300}, {2520, 404, 800}, {2530, 406, 1400}, {2540, 408, 2000}, {2550, 410, 0}};
	for (const Point &p : stroke) {
		inject(raw_x(p.x, 1920), raw_y(p.y), p.pressure);
		auto next = client.pen_events(1, 10000);
		ASSERT_FALSE(next.empty()) << "no event for the point at " << p.x << "\n"
					   << bridge->log();
		events.insert(events.end(), next.begin(), next.end());
	}
	// The last point lifts the pen: its release ends what the stroke sends.
	while (std::none_of(events.begin(), events.end(), [](const auto &e) { return e.type == XI_ButtonRelease; })) {
		auto next = client.pen_events(1, 10000);
		if (next.empty())
			break;
		events.insert(events.end(), next.begin(), next.end());
	}
	// The driver makes the pen tool's device when it first comes into
	// proximity and announces it where the pointer stood.
	while (!events.empty() && int(events.front().x) != 2500)
		events.erase(events.begin());
	ASSERT_FALSE(events.empty()) << bridge->log();
	std::string seen;
	for (const auto &e : events)
		seen += std::to_string(e.type) + " " + std::to_string(e.x) + "," + std::to_string(e.y) + " p " +
			std::to_string(e.pressure) + "\n";
	SCOPED_TRACE(seen);

	int presses = 0, releases = 0;
	std::vector<double> pressures;
	for (const auto &e : events) {
		presses += e.type == XI_ButtonPress;
		releases += e.type == XI_ButtonRelease;
		if (e.type == XI_Motion && e.pressure > 0)
			pressures.push_back(e.pressure);
	}
	EXPECT_EQ(presses, 1);
	EXPECT_EQ(releases, 1);
	// The four pressed points, in rising pressure.
	pressures.erase(std::unique(pressures.begin(), pressures.end()), pressures.end());
	EXPECT_GE(pressures.size(), 3u);
	for (size_t i = 1; i < pressures.size(); i++)
		EXPECT_GT(pressures[i], pressures[i - 1]) << "motion " << i;
	// Every event of the pen stands within the stroke (libinput smooths
	// the positions of a tool in proximity).
	for (const auto &e : events) {
		EXPECT_GE(int(e.x), 2500) << e.x << "," << e.y;
		EXPECT_LE(int(e.x), 2550) << e.x << "," << e.y;
		EXPECT_GE(int(e.y), 400) << e.x << "," << e.y;
		EXPECT_LE(int(e.y), 410) << e.x << "," << e.y;
	}
}

namespace {

// Where the tip is as an X client sees it through libinput: one point after
// another in one proximity, each with what it brought.
class TipOnX : public BridgeOnX {
protected:
	struct Seen {
		bool pressed = false, released = false;
		double pressure = 0; // the highest of the point's events, of the valuator's maximum
	};
	void SetUp() override
	{
		BridgeOnX::SetUp();
		setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
		mkdir(folder.c_str(), 0700);
	}
	// The library's monitor is DUMMY1: the bridge reads this profile.
	void save_profile(const std::string &text) { std::ofstream(folder + "/2f52:6621@DUMMY1.conf") << text; }
	// The pen hovers in, then each raw pressure one pixel further right.
	std::vector<Seen> points(const std::vector<int> &pressures)
	{
		client.select_pen_events();
		// The driver makes the pen tool's device when the pen first comes
		// into proximity: the points go once the hover has come through.
		std::vector<XClient::PenEvent> events;
		for (int i = 0; i < 10 && events.empty(); i++) {
			inject(raw_x(2500, 1920), raw_y(400), 0);
			events = client.pen_events(1, 3000);
		}
		EXPECT_FALSE(events.empty()) << "the pen's hover never reached the X client\n"
					     << bridge->log();
		client.pen_events(100, 500);
		std::vector<Seen> out;
		for (size_t i = 0; i < pressures.size(); i++) {
			inject(raw_x(2510 + 10 * int(i), 1920), raw_y(400), pressures[i]);
			auto got = client.pen_events(1, 10000);
			auto more = client.pen_events(100, 500);
			got.insert(got.end(), more.begin(), more.end());
			Seen s;
			for (const auto &e : got) {
				s.pressed |= e.type == XI_ButtonPress;
				s.released |= e.type == XI_ButtonRelease;
				if (e.pressure_max > 0)
					s.pressure = std::max(s.pressure, e.pressure / e.pressure_max);
			}
			out.push_back(s);
		}
		return out;
	}
	// Each point's tip and pressure against what the bridge's rule says.
	void expect_tips(const std::vector<int> &pressures, const std::vector<bool> &tips)
	{
		std::vector<Seen> seen = points(pressures);
		ASSERT_EQ(seen.size(), pressures.size());
		bool down = false;
		std::string trace;
		for (size_t i = 0; i < seen.size(); i++)
			trace += "raw " + std::to_string(pressures[i]) + ": " + (seen[i].pressed ? "press " : "") +
				 (seen[i].released ? "release " : "") + "pressure " + std::to_string(seen[i].pressure) +
				 "\n";
		SCOPED_TRACE(trace);
		for (size_t i = 0; i < seen.size(); i++) {
			SCOPED_TRACE("raw pressure " + std::to_string(pressures[i]));
			EXPECT_EQ(seen[i].pressed, tips[i] && !down);
			EXPECT_EQ(seen[i].released, !tips[i] && down);
			if (tips[i])
				EXPECT_GT(seen[i].pressure, 0);
			else
				EXPECT_EQ(seen[i].pressure, 0) << "no pressure while not touching";
			down = tips[i];
		}
	}

	TempDir config;
	std::string folder = config.path() + "/pendisplay";
};

} // namespace

// The tip where the bridge's threshold puts it: above 500, never at 300
// or 499, and the pressure starts low where the tip comes down.
TEST_F(TipOnX, TipThresholdMovesTheTip)
{
	start_bridge({"--tip-threshold", "500", "--proximity-timeout", "5000"});
	expect_tips({300, 499, 501, 1000, 499, 300, 0}, {false, false, true, true, false, false, false});
}

TEST_F(TipOnX, NoTouchNeverPutsTheTipDown)
{
	start_bridge({"--no-touch", "--proximity-timeout", "5000"});
	expect_tips({1, 1000, 2000, 2047, 0}, {false, false, false, false, false});
}

// At the default threshold 0 the least pressure is a touch, for the bridge
// and the desktop alike; the first touching level's pressure is small.
TEST_F(TipOnX, LeastPressureTouchesAtTheDefaultThreshold)
{
	start_bridge({"--proximity-timeout", "5000"});
	std::vector<Seen> seen = points({1, 2, 0, 1});
	ASSERT_EQ(seen.size(), 4u);
	EXPECT_TRUE(seen[0].pressed);
	EXPECT_GT(seen[0].pressure, 0);
	EXPECT_LT(seen[0].pressure, 0.1);
	EXPECT_FALSE(seen[1].released);
	EXPECT_TRUE(seen[2].released);
	EXPECT_EQ(seen[2].pressure, 0);
	EXPECT_TRUE(seen[3].pressed);
}

// The profile's threshold and range act as the options do: the tip above
// 500, the pressure full from the range's top.
TEST_F(TipOnX, ProfilesThresholdAndRangeMoveTheTip)
{
	save_profile("tip-threshold = 500\npressure-range = 100 1500\nproximity-timeout = 5000\n");
	start_bridge({});
	std::vector<int> pressures = {300, 499, 501, 1500, 2000, 0};
	std::vector<Seen> seen = points(pressures);
	ASSERT_EQ(seen.size(), pressures.size());
	std::string trace;
	for (size_t i = 0; i < seen.size(); i++)
		trace += "raw " + std::to_string(pressures[i]) + ": " + (seen[i].pressed ? "press " : "") +
			 (seen[i].released ? "release " : "") + "pressure " + std::to_string(seen[i].pressure) + "\n";
	SCOPED_TRACE(trace + bridge->log());
	EXPECT_FALSE(seen[0].pressed);
	EXPECT_EQ(seen[0].pressure, 0);
	EXPECT_FALSE(seen[1].pressed);
	EXPECT_EQ(seen[1].pressure, 0);
	EXPECT_TRUE(seen[2].pressed);
	EXPECT_GT(seen[2].pressure, 0);
	EXPECT_LT(seen[2].pressure, 0.1);
	EXPECT_GT(seen[3].pressure, 0.99);
	EXPECT_GT(seen[4].pressure, 0.99);
	EXPECT_TRUE(seen[5].released);
}

// A screen change that changes the desktop's size makes the device anew
// with the new ranges; one that moves the monitor keeps it and the points
// follow the monitor.
TEST_F(BridgeOnX, FollowsTheScreenLayout)
{
	start_bridge({});
	auto maximum = [](const std::string &n) {
		EvdevReader r(n);
		const input_absinfo *info = r.ok() ? libevdev_get_abs_info(r.dev(), ABS_X) : nullptr;
		return info ? info->maximum : -1;
	};
	EXPECT_EQ(maximum(node), 2 * 3840 - 1);
	ASSERT_TRUE(run("xrandr --addmode DUMMY2 1920x1080 && xrandr --output DUMMY2 --mode 1920x1080 --pos 3840x0"));
	std::string anew;
	for (int i = 0; i < 500 && maximum(anew) != 2 * 5760 - 1; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		anew = wait_for_device("pendisplay pen", 1000);
	}
	EXPECT_EQ(maximum(anew), 2 * 5760 - 1) << bridge->log();
	ASSERT_TRUE(client.wait_for_pen(15000)) << bridge->log() << GuestX::log();

	// The pen's monitor moves to the right end of the desktop.
	ASSERT_TRUE(run("xrandr --output DUMMY1 --pos 3840x0 --output DUMMY2 --pos 1920x0"));
	for (int i = 0; i < 500 && bridge->log().find("monitor 1920x1080+3840+0") == std::string::npos; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_NE(bridge->log().find("monitor 1920x1080+3840+0"), std::string::npos) << bridge->log();
	EXPECT_EQ(bridge->log().find("desktop is now", bridge->log().find("monitor 1920x1080+3840+0")), std::string::npos)
		<< "the desktop kept its size: the device stays\n"
		<< bridge->log();

	// Until the server has opened the new device, points go nowhere.
	int before_x, before_y, px, py;
	client.pointer(before_x, before_y);
	for (int i = 0; i < 30; i++) {
		inject(raw_x(4800, 3840), raw_y(540), 0);
		pointer_after_move(before_x, before_y, px, py, 500);
		if (px != before_x || py != before_y)
			break;
	}
	EXPECT_EQ(px, 4800) << bridge->log();
	EXPECT_EQ(py, 540);
}

namespace {

// The kernel's own evdev node of the uhid pen (hid-generic names it after
// the device), once it exists.
std::string kernel_pen_node(int timeout_ms)
{
	std::string prefix = test_pen::name();
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
		for (int n = 0; n < 64; n++) {
			std::string name = read_file("/sys/class/input/event" + std::to_string(n) + "/device/name");
			if (!name.compare(0, prefix.size(), prefix))
				return "/dev/input/event" + std::to_string(n);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return "";
}

// Whether an input device of the X server has a name that starts so.
bool x_lists(const XClient &client, const std::string &prefix)
{
	int n;
	bool found = false;
	XIDeviceInfo *info = XIQueryDevice(client.display(), XIAllDevices, &n);
	for (int i = 0; i < n; i++)
		found = found || !strncmp(info[i].name, prefix.c_str(), prefix.size());
	XIFreeDeviceInfo(info);
	return found;
}

// Whether some other process holds the node (EVIOCGRAB answers EBUSY).
bool grabbed_elsewhere(const std::string &node)
{
	int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
	if (fd < 0)
		return false;
	bool busy = ioctl(fd, EVIOCGRAB, 1) != 0 && errno == EBUSY;
	if (!busy)
		ioctl(fd, EVIOCGRAB, 0);
	close(fd);
	return busy;
}

size_t occurrences(const std::string &text, const std::string &of)
{
	size_t n = 0;
	for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + of.size()))
		n++;
	return n;
}

// Waits until the bridge has said text, the given number of times.
bool wait_for_log(const BridgeProcess &bridge, const std::string &text, size_t times = 1)
{
	for (int i = 0; i < 500 && occurrences(bridge.log(), text) < times; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	return occurrences(bridge.log(), text) >= times;
}

// Whether an event stands on the primary monitor, where the kernel's own
// node puts the pen (it maps onto the whole desktop) and the bridge never does.
bool on_primary(const std::vector<XClient::PenEvent> &events)
{
	return std::any_of(events.begin(), events.end(), [](const auto &e) { return int(e.x) < 1920; });
}

std::string show(const std::vector<XClient::PenEvent> &events)
{
	std::string seen;
	for (const auto &e : events)
		seen += std::to_string(e.type) + " " + std::to_string(int(e.x)) + "," + std::to_string(int(e.y)) + "\n";
	return seen;
}

// A desktop as Debian ships it: udevd, Xorg's stock libinput catch-all,
// the bridge's libinput quirk where libinput reads it; and a pen whose
// descriptor gives its size, so that the kernel's own node of the pen is
// a tablet libinput takes too.
class OnePointer : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		start_udev();
		run(std::string("cp ") + PENDISPLAY_QUIRKS + " /usr/share/libinput/");
	}
	void SetUp() override
	{
		ASSERT_EQ(access("/run/udev/control", F_OK), 0) << read_file("/tmp/udevd.log");
		ASSERT_TRUE(x.running()) << GuestX::log();
		ASSERT_TRUE(run("xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --pos 1920x0"));
		ASSERT_TRUE(client.display());
		kernel_node = kernel_pen_node(5000);
		ASSERT_FALSE(kernel_node.empty()) << "hid-generic made no evdev node for the sized pen";
		// The fault this guards against needs libinput to take the node.
		for (int i = 0; i < 300 && !x_lists(client, test_pen::name()); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		ASSERT_TRUE(x_lists(client, test_pen::name())) << GuestX::log();
		holding = "holding back the pen's kernel node " + kernel_node;
	}
	void inject(int raw_x, int raw_y, int pressure)
	{
		pen.inject(test_pen::report(uint16_t(raw_x), uint16_t(raw_y), uint16_t(pressure)));
	}
	bool pointer_moves_on(int raw_x, int raw_y)
	{
		int before_x, before_y, px, py;
		client.pointer(before_x, before_y);
		px = before_x, py = before_y;
		inject(raw_x, raw_y, 0);
		for (int i = 0; i < 300 && px == before_x && py == before_y; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			client.pointer(px, py);
		}
		return px != before_x || py != before_y;
	}
	// The bridge started and its device open in the X server.
	void start(BridgeProcess &bridge)
	{
		ASSERT_TRUE(wait_for_log(bridge, holding)) << bridge.log();
		ASSERT_FALSE(wait_for_device("pendisplay pen", 15000).empty()) << bridge.log();
		ASSERT_TRUE(client.wait_for_pen(15000)) << bridge.log() << GuestX::log();
	}
	// Every source's events of a short drawn line from this raw position
	// (on the pen's monitor at +1920+0) and its lift;
	// client.select_pen_events() comes first.
	std::vector<XClient::PenEvent> stroke(int raw_x0, int raw_y0)
	{
		std::vector<XClient::PenEvent> events;
		for (int i = 0; i < 10; i++) {
			inject(raw_x0 + 40 * i, raw_y0, i < 9 ? 800 : 0);
			auto got = client.pen_events(1, 500);
			events.insert(events.end(), got.begin(), got.end());
		}
		auto rest = client.pen_events(10000, 1000);
		events.insert(events.end(), rest.begin(), rest.end());
		// The driver announces a new tool's device where the pointer stood:
		// what counts starts at the bridge's first event.
		auto first = std::find_if(events.begin(), events.end(), [](const auto &e) { return int(e.x) >= 1920; });
		events.erase(events.begin(), first);
		return events;
	}
	// doctor's line on the pen's kernel node, or the rest of the line that
	// starts with label.
	std::string doctor_says(const std::string &label = "")
	{
		ProcessRun r = run_process(PENDISPLAY_TOOL, {"doctor"});
		std::string line = label.empty() ? "    kernel node: " + kernel_node + ", " : "\n" + label;
		size_t at = r.out.find(line);
		if (at == std::string::npos)
			return "no line " + line + " in:\n" + r.out + r.err;
		return r.out.substr(at + line.size(), r.out.find('\n', at + line.size()) - at - line.size());
	}

	GuestX x{stock_config_folder};
	XClient client;
	kernel_hid::UhidDevice pen{test_pen::vendor, test_pen::product, test_pen::sized_descriptor()};
	std::string kernel_node;
	std::string holding;
};

} // namespace

TEST_F(OnePointer, OnlyTheLibrarysPixelsWhileTheBridgeRuns)
{
	BridgeProcess bridge({"--proximity-timeout", "3000"});
	ASSERT_TRUE(wait_for_log(bridge, "holding back the pen's kernel node " + kernel_node)) << bridge.log();
	ASSERT_FALSE(wait_for_device("pendisplay pen", 15000).empty()) << bridge.log();
	ASSERT_TRUE(client.wait_for_pen(15000)) << bridge.log() << GuestX::log();
	EXPECT_TRUE(grabbed_elsewhere(kernel_node));
	client.all_sources = true;
	client.select_pen_events();

	// Hover in, glide over the table, hold with a jitter below one pixel,
	// then a drawn line and a lift: every pixel the pointer stands on.
	struct Point {
		int x, y, pressure;
	};
	std::vector<Point> points = {{2880, 540, 0}, {1920, 0, 0}, {3839, 1079, 0}, {2000, 77, 0}, {3839, 0, 0}};
	for (int i = 0; i < 5; i++)
		points.push_back({2880, 540, 0});
	for (int i = 0; i <= 50; i++)
		points.push_back({2400 + 4 * i, 300 + 2 * i, 800});
	points.push_back({2600, 400, 0});
	std::vector<std::pair<int, int>> computed;
	std::vector<XClient::PenEvent> events;
	for (size_t i = 0; i < points.size(); i++) {
		const Point &p = points[i];
		// The held point's raw value moves by one count, within its pixel:
		// a repeat the server may never see, so the wait is short.
		inject(raw_x(p.x, 1920) + int(i % 2), raw_y(p.y), p.pressure);
		computed.push_back({p.x, p.y});
		auto got = client.pen_events(1, 500);
		events.insert(events.end(), got.begin(), got.end());
	}
	auto rest = client.pen_events(10000, 1500);
	events.insert(events.end(), rest.begin(), rest.end());
	int x_at, y_at;
	client.pointer(x_at, y_at);
	EXPECT_EQ(x_at, 2600) << bridge.log();
	EXPECT_EQ(y_at, 400);
	// The driver makes the pen tool's device at the first proximity and
	// announces it where the pointer stood: what counts starts at the first point.
	while (!events.empty() && (int(events.front().x) != 2880 || int(events.front().y) != 540))
		events.erase(events.begin());
	ASSERT_FALSE(events.empty()) << bridge.log();
	int presses = 0;
	for (const auto &e : events) {
		presses += e.type == XI_ButtonPress;
		std::pair<int, int> at = {int(e.x), int(e.y)};
		EXPECT_NE(std::find(computed.begin(), computed.end(), at), computed.end())
			<< "the pointer visited " << at.first << "," << at.second;
	}
	EXPECT_EQ(presses, 1);

	ASSERT_TRUE(bridge.stop() == 0) << bridge.log();
	EXPECT_NE(bridge.log().find(kernel_node + " moves the pointer again"), std::string::npos) << bridge.log();
	EXPECT_FALSE(grabbed_elsewhere(kernel_node));
	// After SIGTERM the kernel's node is the desktop's again.
	EXPECT_TRUE(pointer_moves_on(5000, 10000)) << GuestX::log();
}

// doctor tells whether the kernel's node moves the pointer: it does until a
// bridge runs, and again once the bridge has ended.
TEST_F(OnePointer, DoctorSaysWhetherTheKernelNodeIsHeldBack)
{
	// The bridge's socket, which doctor asks, lives in the user's runtime folder.
	TempDir runtime;
	ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
	setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
	EXPECT_EQ(doctor_says(), "not held back (it moves the pointer)");
	EXPECT_EQ(doctor_says("bridge runs:   ").rfind("no: no bridge listens at ", 0), 0u) << doctor_says("bridge runs:   ");
	auto bridge = std::make_unique<BridgeProcess>(std::vector<std::string>{});
	ASSERT_TRUE(wait_for_log(*bridge, holding)) << bridge->log();
	EXPECT_EQ(doctor_says(), "held back (a bridge runs: it moves nothing)");
	// The real bridge's own socket, its pid from the kernel.
	EXPECT_EQ(doctor_says("bridge runs:   ").rfind("yes, process " + std::to_string(bridge->pid()) + " at " + runtime.path(), 0), 0u)
		<< doctor_says("bridge runs:   ");
	ASSERT_EQ(bridge->stop(), 0) << bridge->log();
	EXPECT_EQ(doctor_says(), "not held back (it moves the pointer)");
	EXPECT_EQ(doctor_says("bridge runs:   ").rfind("no: ", 0), 0u) << doctor_says("bridge runs:   ");
	unsetenv("XDG_RUNTIME_DIR");
}

// In mouse mode the desktop takes the pen's kernel node (the device works
// as a mouse of its own); back in pen mode the bridge holds it back again.
TEST_F(OnePointer, MouseModeGivesTheKernelNodeBackAndPenModeHoldsItAgain)
{
	// The bridge's socket lives in the user's runtime folder, 0700.
	TempDir runtime;
	ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
	setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
	BridgeProcess bridge({});
	start(bridge);
	if (HasFatalFailure())
		return;
	client.all_sources = true;
	client.select_pen_events();
	auto events = stroke(4000, 6000);
	EXPECT_FALSE(events.empty()) << bridge.log();
	EXPECT_FALSE(on_primary(events)) << "pen mode, first\n"
					 << show(events);

	ProcessRun mouse = run_process(PENDISPLAY_TOOL, {"mode", "mouse"});
	EXPECT_EQ(mouse.status, 0) << mouse.out << mouse.err;
	EXPECT_NE(mouse.out.find("mode: the bridge of this pen took the notice\n"), std::string::npos) << mouse.out;
	ASSERT_TRUE(wait_for_log(bridge, kernel_node + " moves the pointer again")) << bridge.log();
	EXPECT_FALSE(grabbed_elsewhere(kernel_node));
	events = stroke(5000, 8000);
	EXPECT_TRUE(on_primary(events)) << "mouse mode\n"
					<< show(events) << bridge.log();

	ProcessRun pen_mode = run_process(PENDISPLAY_TOOL, {"mode", "pen"});
	EXPECT_EQ(pen_mode.status, 0) << pen_mode.out << pen_mode.err;
	ASSERT_TRUE(wait_for_log(bridge, holding, 2)) << bridge.log();
	EXPECT_TRUE(grabbed_elsewhere(kernel_node));
	events = stroke(6000, 10000);
	EXPECT_FALSE(events.empty()) << bridge.log();
	EXPECT_FALSE(on_primary(events)) << "pen mode, again\n"
					 << show(events) << bridge.log();
	unsetenv("XDG_RUNTIME_DIR");
}

// A pen held still on the glass while its monitor moves: the bridge
// attaches again on the screen change and the pointer goes to the
// library's new pixel for the same raw position. libinput smooths a
// tablet's positions over its last few samples; the bridge writes a held
// pen's repeats unchanged, which evdev drops, so a smoothed pointer would
// rest short of the point the pen glided to, and short of where the
// monitor went.
TEST_F(OnePointer, PenHeldAcrossALayoutChangeLandsOnTheLibrarysPixel)
{
	BridgeProcess bridge({"--proximity-timeout", "3000"});
	start(bridge);
	if (HasFatalFailure())
		return;
	int step = 0;
	auto report = [&](int x) {
		inject(raw_x(x, 1920) + step++ % 2, raw_y(540), 0);
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	};
	// Held with a jitter of one count, within the pixel: where the pointer
	// rests once it stands on the wanted pixel or a few seconds have passed.
	auto held_at = [&](int want_x, int want_y) {
		int px = -1, py = -1;
		for (int i = 0; i < 150 && (px != want_x || py != want_y); i++) {
			report(2880);
			client.pointer(px, py);
		}
		for (int i = 0; i < 10; i++)
			report(2880);
		client.pointer(px, py);
		return std::to_string(px) + "," + std::to_string(py);
	};
	// Hover in, glide to the centre of the pen's monitor and hold there.
	for (int x = 2700; x < 2880; x += 20)
		report(x);
	EXPECT_EQ(held_at(2880, 540), "2880,540") << bridge.log();

	// The pen's monitor and the primary swap places.
	ASSERT_TRUE(run("xrandr --output DUMMY1 --pos 0x0 --output DUMMY0 --pos 1920x0"));
	ASSERT_TRUE(wait_for_log(bridge, "monitor 1920x1080+0+0")) << bridge.log();
	EXPECT_EQ(held_at(960, 540), "960,540") << bridge.log();
}

namespace {

// The pointer after a point, injected again until the server has the
// bridge's device open (a bridge started anew makes a new one).
void point_lands(kernel_hid::UhidDevice *pen, XClient &client, int rx, int ry, int &px, int &py)
{
	int before_x, before_y;
	client.pointer(before_x, before_y);
	px = before_x, py = before_y;
	for (int i = 0; i < 30 && px == before_x && py == before_y; i++) {
		pen->inject(test_pen::report(uint16_t(rx), uint16_t(ry), 0));
		for (int j = 0; j < 25 && px == before_x && py == before_y; j++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			client.pointer(px, py);
		}
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	client.pointer(px, py);
}

} // namespace

// Three monitors; --output puts the pen on each, corners and middle exact,
// and an output switched off leaves the pen on the library's choice.
TEST_F(BridgeOnX, OutputOntoEachOfThreeMonitors)
{
	ASSERT_TRUE(run("xrandr --addmode DUMMY2 1280x1024 && xrandr --output DUMMY2 --mode 1280x1024 --pos 3840x0"));
	const int fx = test_pen::full_scale_x, fy = test_pen::full_scale_y;
	struct Spot {
		int raw_x, raw_y;
		double at_x, at_y; // where on the output, as fractions of its last pixel
	} spots[] = {{0, 0, 0, 0}, {fx, fy, 1, 1}, {fx, 0, 1, 0}, {0, fy, 0, 1}, {(fx + 1) / 2, (fy + 1) / 2, -1, -1}};
	struct Output {
		const char *name;
		int x, y, width, height;
	} outputs[] = {{"DUMMY0", 0, 0, 1920, 1080}, {"DUMMY2", 3840, 0, 1280, 1024}, {"DUMMY1", 1920, 0, 1920, 1080}};
	for (const Output &o : outputs) {
		SCOPED_TRACE(o.name);
		start_bridge({"--output", o.name});
		std::string chosen = std::string("bridge: output ") + o.name + " " + std::to_string(o.width) + "x" +
				     std::to_string(o.height) + "+" + std::to_string(o.x) + "+" + std::to_string(o.y) +
				     ", chosen by --output";
		EXPECT_NE(bridge->log().find(chosen), std::string::npos) << bridge->log();
		EvdevReader tablet(node);
		ASSERT_TRUE(tablet.ok());
		for (const Spot &s : spots) {
			int want_x = s.at_x < 0 ? o.x + o.width / 2 : o.x + int(s.at_x) * (o.width - 1);
			int want_y = s.at_y < 0 ? o.y + o.height / 2 : o.y + int(s.at_y) * (o.height - 1);
			int px, py;
			point_lands(pen, client, s.raw_x, s.raw_y, px, py);
			EXPECT_EQ(px, want_x) << "raw " << s.raw_x << "," << s.raw_y << "\n"
					      << bridge->log();
			EXPECT_EQ(py, want_y) << "raw " << s.raw_x << "," << s.raw_y;
			// Out of proximity before the next point.
			std::vector<Frame> frames = tablet.frames(2, 5000);
			ASSERT_FALSE(frames.empty());
			ASSERT_EQ(frames.back().back(), (Event{EV_KEY, BTN_TOOL_PEN, 0})) << show(frames);
		}
		if (std::string(o.name) != "DUMMY2")
			EXPECT_EQ(bridge->stop(), 0) << bridge->log();
		else {
			// The chosen output goes away: the library's choice, said once.
			ASSERT_TRUE(run("xrandr --output DUMMY2 --off"));
			const char gone[] = "bridge: --output DUMMY2: the output DUMMY2 is connected but shows no picture "
					    "(no mode set); the pen maps onto the library's choice until it is back";
			for (int i = 0; i < 500 && bridge->log().find(gone) == std::string::npos; i++)
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			ASSERT_NE(bridge->log().find(gone), std::string::npos) << bridge->log();
			int px, py;
			point_lands(pen, client, (fx + 1) / 2, (fy + 1) / 2, px, py);
			EXPECT_EQ(px, 2880) << bridge->log();
			EXPECT_EQ(py, 540);
			EXPECT_EQ(bridge->stop(), 0) << bridge->log();
			size_t first = bridge->log().find(gone);
			EXPECT_EQ(bridge->log().find(gone, first + 1), std::string::npos) << "said once\n"
											  << bridge->log();
			ASSERT_TRUE(run("xrandr --output DUMMY2 --mode 1280x1024 --pos 3840x0"));
		}
	}
}
