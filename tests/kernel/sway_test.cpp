// sway in the guest on the real kernel: where a tablet lands by sway's own rules, and Xwayland's outputs as the library sees them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bridge_support.h"
#include "kernel_devices.h"
#include "output_capture.h"
#include "pendisplay.h"
#include "sway_bed.h"

using namespace sway_bed;

namespace {

using Clock = std::chrono::steady_clock;

// Two outputs of different sizes side by side: the layout is 3200 x 1080.
const char two_outputs[] = "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
			   "output HEADLESS-2 resolution 1280x1024 position 1920 0\n";

// A plain external tablet on uinput, whose axes count half pixels of the
// whole layout: raw 2p + 1 is the centre of layout pixel p.
class UinputTablet {
public:
	static constexpr int max_x = 2 * 3200 - 1, max_y = 2 * 1080 - 1;
	static constexpr int max_pressure = 4095;
	static constexpr uint16_t vendor = 0x1234, product = 0x5678;
	static constexpr const char *name = "pen bed tablet";

	UinputTablet()
	{
		libevdev *dev = libevdev_new();
		libevdev_set_name(dev, name);
		libevdev_set_id_bustype(dev, BUS_USB);
		libevdev_set_id_vendor(dev, vendor);
		libevdev_set_id_product(dev, product);
		input_absinfo x = {0, 0, max_x, 0, 0, 20}, y = {0, 0, max_y, 0, 0, 20};
		input_absinfo pressure = {0, 0, max_pressure, 0, 0, 0};
		libevdev_enable_event_code(dev, EV_ABS, ABS_X, &x);
		libevdev_enable_event_code(dev, EV_ABS, ABS_Y, &y);
		libevdev_enable_event_code(dev, EV_ABS, ABS_PRESSURE, &pressure);
		for (int key : {BTN_TOOL_PEN, BTN_TOUCH, BTN_STYLUS})
			libevdev_enable_event_code(dev, EV_KEY, key, nullptr);
		if (libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput_) != 0)
			uinput_ = nullptr;
		libevdev_free(dev);
	}
	~UinputTablet()
	{
		if (uinput_)
			libevdev_uinput_destroy(uinput_);
	}
	bool ok() const { return uinput_ != nullptr; }
	// sway's identifier: vendor:product:name, decimal, blanks made _.
	static std::string identifier() { return "4660:22136:pen_bed_tablet"; }

	void frame(std::initializer_list<std::pair<int, int>> keys, int x, int y, int pressure)
	{
		for (auto [code, value] : keys)
			libevdev_uinput_write_event(uinput_, EV_KEY, code, value);
		if (x >= 0) {
			libevdev_uinput_write_event(uinput_, EV_ABS, ABS_X, x);
			libevdev_uinput_write_event(uinput_, EV_ABS, ABS_Y, y);
		}
		libevdev_uinput_write_event(uinput_, EV_ABS, ABS_PRESSURE, pressure);
		libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0);
	}
	void hover(int x, int y) { frame({{BTN_TOOL_PEN, 1}}, x, y, 0); }
	void leave() { frame({{BTN_TOOL_PEN, 0}}, -1, -1, 0); }

private:
	libevdev_uinput *uinput_ = nullptr;
};

// The compositor sends fixed-point numbers: 1/256 of a pixel apart.
constexpr double fixed_step = 1.0 / 256;

class SwayBed : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(prepare_guest(why)) << why;
		sway = std::make_unique<Sway>(std::string(two_outputs) + "xwayland disable\n", Seat::libinput);
		ASSERT_TRUE(sway->up()) << sway->log();
		tablet = std::make_unique<UinputTablet>();
		ASSERT_TRUE(tablet->ok());
		client = std::make_unique<PenClient>(*sway);
		ASSERT_TRUE(client->wait("ready")) << client->log() << sway->log();
		ASSERT_TRUE(wait_for_input(UinputTablet::identifier())) << sway->query("get_inputs") << sway->log();
	}
	bool wait_for_input(const std::string &identifier)
	{
		for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(20);) {
			if (sway->query("get_inputs").find("\"identifier\": \"" + identifier + "\"") != std::string::npos)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return false;
	}
	// One point in proximity and out again: where the client saw it.
	std::optional<Landing> point(int raw_x, int raw_y)
	{
		client->skip_to_end();
		tablet->hover(raw_x, raw_y);
		auto line = client->wait("tool motion ");
		tablet->leave();
		if (!line || !client->wait("tool proximity-out"))
			return std::nullopt;
		return landing(*line);
	}

	std::string why;
	std::unique_ptr<Sway> sway;
	std::unique_ptr<UinputTablet> tablet;
	std::unique_ptr<PenClient> client;
};

struct Expected {
	const char *output;
	double x, y;
};

void expect_landing(const std::optional<Landing> &got, const Expected &want, const std::string &log)
{
	ASSERT_TRUE(got) << "no motion reached the client\n"
			 << log;
	EXPECT_EQ(got->output, want.output) << log;
	EXPECT_NEAR(got->x, want.x, fixed_step) << got->output << "\n"
						<< log;
	EXPECT_NEAR(got->y, want.y, fixed_step) << got->output;
}

} // namespace

// By default sway spreads the tablet over the whole layout; map_to_output
// puts its whole range onto the one output.
TEST_F(SwayBed, TabletSpansTheLayoutThenTheMappedOutput)
{
	struct Row {
		int raw_x, raw_y;
		Expected whole, mapped;
	} rows[] = {
		// The centre of layout pixel (100, 200): on HEADLESS-1.
		{201, 401, {"HEADLESS-1", 100.5, 200.5}, {"HEADLESS-2", 201 * 1280.0 / 6400, 401 * 1024.0 / 2160}},
		// Layout pixel (2560, 512): HEADLESS-2's own (640, 512).
		{5121, 1025, {"HEADLESS-2", 640.5, 512.5}, {"HEADLESS-2", 5121 * 1280.0 / 6400, 1025 * 1024.0 / 2160}},
		// The far corner of HEADLESS-2's rows: layout (3199, 1000).
		{6399, 2001, {"HEADLESS-2", 1279.5, 1000.5}, {"HEADLESS-2", 6399 * 1280.0 / 6400, 2001 * 1024.0 / 2160}},
		// The origin.
		{0, 0, {"HEADLESS-1", 0, 0}, {"HEADLESS-2", 0, 0}},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE("raw " + std::to_string(r.raw_x) + "," + std::to_string(r.raw_y) + " over the layout");
		expect_landing(point(r.raw_x, r.raw_y), r.whole, client->log());
	}
	ASSERT_TRUE(sway->msg("input " + UinputTablet::identifier() + " map_to_output HEADLESS-2")) << sway->log();
	for (const Row &r : rows) {
		SCOPED_TRACE("raw " + std::to_string(r.raw_x) + "," + std::to_string(r.raw_y) + " on HEADLESS-2");
		expect_landing(point(r.raw_x, r.raw_y), r.mapped, client->log());
	}
}

// A stroke: in proximity, the tip down with rising pressure, up, out. Each
// of the tablet's frames is one frame of the client's. Only the first
// position is exact: libinput smooths those of a tool in proximity.
TEST_F(SwayBed, StrokeSaysDownPressureAndUp)
{
	struct Step {
		std::initializer_list<std::pair<int, int>> keys;
		int raw_x, pressure;
		std::vector<std::string> says; // lines of the client's frame, in any order
		bool pressure_rises;
	} steps[] = {
		{{{BTN_TOOL_PEN, 1}}, 1001, 0, {"tool proximity-in HEADLESS-1", "tool motion HEADLESS-1 500.5000 500.5000"}, false},
		{{{BTN_TOUCH, 1}}, 1003, 2000, {"tool down"}, true},
		{{}, 1005, 3000, {}, true},
		{{{BTN_TOUCH, 0}}, 1007, 0, {"tool up"}, false},
		{{{BTN_TOOL_PEN, 0}}, 1007, 0, {"tool proximity-out"}, false},
	};
	// Until a tablet has left proximity by itself once, libinput takes
	// 50 ms without an event for a lost proximity-out and forces one; a
	// slow guest then split the stroke in two. One point in and out first.
	ASSERT_TRUE(point(1001, 1001)) << client->log();
	client->skip_to_end();
	long pressure = 0;
	for (const Step &s : steps) {
		bool out = !s.says.empty() && s.says.front() == "tool proximity-out";
		SCOPED_TRACE("raw x " + std::to_string(s.raw_x) + " pressure " + std::to_string(s.pressure));
		tablet->frame(s.keys, s.raw_x, 1001, s.pressure);
		// The frame's lines end with "tool frame" (proximity-out ends its own).
		auto end = client->wait(out ? "tool proximity-out" : "tool frame");
		ASSERT_TRUE(end) << client->log();
		std::vector<std::string> frame = client->since_mark();
		for (const std::string &line : s.says)
			EXPECT_NE(std::find(frame.begin(), frame.end(), line), frame.end()) << line << "\n"
											    << client->log();
		for (const std::string &line : frame)
			if (line.rfind("tool pressure ", 0) == 0) {
				long now = std::stol(line.substr(14));
				EXPECT_TRUE(!s.pressure_rises || now > pressure) << now << " after " << pressure;
				pressure = now;
			}
	}
}

namespace {

// Xwayland beside sway, and the library attaching to a uhid pen through
// Xwayland's outputs.
class XwaylandSession : public testing::Test {
protected:
	explicit XwaylandSession(Seat seat) : seat_(seat) {}
	void SetUp() override
	{
		ASSERT_TRUE(prepare_guest(why)) << why;
		// The bridge's libinput quirk, as the package installs it, before
		// sway's libinput starts: no smoothing of the tablet's positions,
		// which otherwise left a point between two spots or at the last
		// one, as the guest's timing fell.
		ASSERT_EQ(system("mkdir -p /etc/libinput && cp " PENDISPLAY_QUIRKS " /etc/libinput/local-overrides.quirks"), 0);
		sway = std::make_unique<Sway>(std::string(two_outputs) + "xwayland force\n", seat_);
		ASSERT_TRUE(sway->up()) << sway->log();
		client = std::make_unique<PenClient>(*sway);
		ASSERT_TRUE(client->wait("ready")) << client->log() << sway->log();
		display = wait_for_x_display(*sway, 30000);
		ASSERT_FALSE(display.empty()) << sway->log();
		setenv("DISPLAY", display.c_str(), 1);
		// Xwayland lets only its own user in; the library runs as root.
		std::string said;
		ASSERT_TRUE(allow_root_on(*sway, display, said)) << said << sway->log();
		pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	}
	// The outputs the client last heard of, by name.
	std::map<std::string, OutputPlace> outputs()
	{
		std::map<std::string, OutputPlace> all;
		for (const std::string &line : client->lines())
			if (auto o = output_place(line))
				all[o->name] = *o;
		return all;
	}
	// Attaches until the library's monitor is one of the compositor's
	// outputs (Xwayland hears of a change after the client may).
	std::string attach_onto_an_output(MONITOR_BOUNDS &bounds)
	{
		std::string last;
		for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(20);) {
			Captured out = capture_output([&] { GetDeviceStatus(); });
			DEVICE_INFO info{};
			if (GetDeviceInfo(&info) != 0) {
				last = "not attached: " + out.out;
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
				continue;
			}
			bounds = info.MonitorBounds;
			for (const auto &[name, o] : outputs())
				if (bounds.left == o.x && bounds.top == o.y && bounds.right == o.x + o.width &&
				    bounds.bottom == o.y + o.height)
					return name;
			last = out.out;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return "";
	}

	Seat seat_;
	std::string why;
	std::unique_ptr<Sway> sway;
	std::unique_ptr<PenClient> client;
	std::string display;
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice *pen = nullptr;
};

// No input beyond the pen's hidraw node: the library's geometry alone.
class XwaylandUnderSway : public XwaylandSession {
protected:
	XwaylandUnderSway() : XwaylandSession(Seat::none) {}
};

} // namespace

// Each layout change moves HEADLESS-2: the library's rectangle follows the
// compositor's output exactly, scaled outputs in logical pixels.
TEST_F(XwaylandUnderSway, LibrarysMonitorIsTheCompositorsOutput)
{
	struct Layout {
		const char *command;
		const char *output_line; // what the client hears once it is done
	} layouts[] = {
		{"", "output HEADLESS-2 1920 0 1280 1024"},
		{"output HEADLESS-2 pos 0 1080", "output HEADLESS-2 0 1080 1280 1024"},
		{"output HEADLESS-1 pos 1280 0; output HEADLESS-2 pos 0 0", "output HEADLESS-2 0 0 1280 1024"},
		{"output HEADLESS-1 pos 0 0; output HEADLESS-2 pos 1920 0 scale 2", "output HEADLESS-2 1920 0 640 512"},
	};
	for (const Layout &l : layouts) {
		SCOPED_TRACE(l.command);
		if (*l.command) {
			ASSERT_TRUE(sway->msg(l.command)) << sway->log();
			ASSERT_TRUE(client->wait(l.output_line)) << client->log();
		} else {
			auto lines = client->lines();
			ASSERT_NE(std::find(lines.begin(), lines.end(), l.output_line), lines.end()) << client->log();
		}
		MONITOR_BOUNDS b{};
		std::string name = attach_onto_an_output(b);
		printf("the library's monitor is %s\n", name.c_str());
		EXPECT_FALSE(name.empty()) << "the library's monitor " << b.left << "," << b.top << " to " << b.right
					   << "," << b.bottom << " is no output of the compositor's\n"
					   << client->log() << run_as_session_user(*sway, {"/usr/bin/xrandr"}, display);
	}
}

namespace {

// The bridge under the session: its uinput tablet is mapped by sway, onto
// the output at the library's rectangle.
class BridgeUnderSway : public XwaylandSession {
protected:
	BridgeUnderSway() : XwaylandSession(Seat::libinput) {}
	void SetUp() override
	{
		XwaylandSession::SetUp();
		if (HasFatalFailure())
			return;
		// The bridge is a client of the session like any other.
		for (const auto &[name, value] : sway->environment())
			setenv(name.c_str(), value.c_str(), 1);
	}
	// Where the library's monitor is now, among the compositor's outputs.
	OutputPlace library_output()
	{
		MONITOR_BOUNDS b{};
		std::string name = attach_onto_an_output(b);
		EXPECT_FALSE(name.empty()) << "the library's monitor " << b.left << "," << b.top << " to " << b.right
					   << "," << b.bottom << " is no output of the compositor's\n"
					   << client->log();
		return outputs()[name];
	}
	// How many times the bridge's log has said text so far.
	size_t said(const std::string &text) const
	{
		std::string log = bridge->log();
		size_t n = 0;
		for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
			n++;
		return n;
	}
	bool wait_said(const std::string &text, size_t times, int timeout_ms = 20000)
	{
		for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
			if (said(text) >= times)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return false;
	}
	// The bridge has taken in a change: it said trigger after from, and
	// what it said last of its output, its device and sway's mapping is o.
	bool settled(const OutputPlace &o, size_t from, const std::string &trigger) const
	{
		std::string log = bridge->log();
		if (log.find(trigger, from) == std::string::npos)
			return false;
		size_t output = log.rfind("bridge: sway output ");
		size_t device = log.rfind("bridge: pendisplay pen at ");
		size_t mapped = log.rfind("bridge: sway maps ");
		if (output == std::string::npos || device == std::string::npos || mapped == std::string::npos)
			return false;
		std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
		return log.compare(output, chose(o).size() + 8, "bridge: " + chose(o)) == 0 &&
		       log.find(": output " + o.name + " " + size + ",", device) < log.find('\n', device) &&
		       mapped > device && mapped > output && log.compare(mapped, mapped_onto(o).size(), mapped_onto(o)) == 0;
	}
	bool wait_settled(const OutputPlace &o, size_t from, const std::string &trigger)
	{
		for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(20);) {
			if (settled(o, from, trigger))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return false;
	}
	// The line the bridge says once sway has mapped its tablet onto o.
	static std::string mapped_onto(const OutputPlace &o)
	{
		return "bridge: sway maps 12114:26145:pendisplay_pen onto " + o.name + " (the tablet is among sway's inputs)";
	}
	static std::string chose(const OutputPlace &o)
	{
		return "sway output " + o.name + " " + std::to_string(o.width) + "x" + std::to_string(o.height) + "+" +
		       std::to_string(o.x) + "+" + std::to_string(o.y) + ", the library's monitor";
	}
	// Each point of the table, in proximity and out again, lands on the
	// library's pixel of the output: its centre, pixel + 0.5. library: the
	// library's monitor where it is not the output (Xwayland's, its width
	// rounded), its pixels the output's from its top left corner.
	void points_land_on(const OutputPlace &o) { points_land_on(o, o); }
	void points_land_on(const OutputPlace &o, const OutputPlace &library)
	{
		struct Spot {
			double at_x, at_y; // fractions of the output's size
		} spots[] = {{0.5, 0.5}, {0, 0}, {1, 1}, {1, 0}, {0, 1}, {0.04, 0.2}};
		for (const Spot &s : spots) {
			int px = std::min(int(s.at_x * library.width), library.width - 1);
			int py = std::min(int(s.at_y * library.height), library.height - 1);
			// The smallest raw value the library maps onto the pixel.
			int raw_x = int(std::ceil(px * double(test_pen::full_scale_x) / library.width));
			int raw_y = int(std::ceil(py * double(test_pen::full_scale_y) / library.height));
			int lx = int(long(raw_x) * library.width / test_pen::full_scale_x);
			int ly = int(long(raw_y) * library.height / test_pen::full_scale_y);
			SCOPED_TRACE("pixel " + std::to_string(lx) + "," + std::to_string(ly) + " of " + o.name);
			client->skip_to_end();
			size_t outs = said("bridge: proximity out:");
			pen->inject(test_pen::report(uint16_t(raw_x), uint16_t(raw_y), 0));
			auto line = client->wait("tool motion ");
			ASSERT_TRUE(line) << client->log() << bridge->log();
			ASSERT_TRUE(client->wait("tool proximity-out")) << client->log() << bridge->log();
			// libinput may take a still pen out of proximity before the
			// bridge's own timeout does; the next spot must come as a new
			// proximity, after the bridge's BTN_TOOL_PEN 0, or it is a
			// motion of a tool libinput thinks away.
			ASSERT_TRUE(wait_said("bridge: proximity out:", outs + 1)) << bridge->log();
			expect_landing(landing(*line), {o.name.c_str(), lx + 0.5, ly + 0.5}, client->log() + bridge->log());
		}
	}

	std::unique_ptr<bridge_test::BridgeProcess> bridge;
};

} // namespace

// The bridge started under the session; then the layout changes, an output
// comes, and the pen is replugged: after each, every point lands on the
// library's pixel. (sway 1.7 cannot disable a headless output: its commit
// fails, so an output that comes is one that create_output makes.)
TEST_F(BridgeUnderSway, PenLandsOnTheLibrarysPixelOfItsOutput)
{
	OutputPlace o = library_output();
	// A line a frame: the test knows when the bridge took the pen out.
	bridge = std::make_unique<bridge_test::BridgeProcess>(std::vector<std::string>{"--verbose"});
	ASSERT_TRUE(wait_settled(o, 0, "bridge: pen attached")) << bridge->log() << sway->log();
	EXPECT_EQ(said("bridge: Wayland session (sway)\n"), 1u) << bridge->log();
	points_land_on(o);

	struct Change {
		const char *what;
		const char *command; // swaymsg; null for the pen's replug
	} changes[] = {
		{"HEADLESS-2 below HEADLESS-1", "output HEADLESS-2 pos 0 1080"},
		{"HEADLESS-2 left of HEADLESS-1", "output HEADLESS-1 pos 1280 0; output HEADLESS-2 pos 0 0"},
		{"an output comes", "create_output"},
		{"the pen replugged", nullptr},
	};
	for (const Change &c : changes) {
		SCOPED_TRACE(c.what);
		size_t from = bridge->log().size();
		if (c.command) {
			ASSERT_TRUE(sway->msg(c.command)) << sway->log();
		} else {
			pen->unplug();
			ASSERT_TRUE(wait_said("pen unplugged", 1)) << bridge->log();
			pen = &bed.hidraw(test_pen::vendor, test_pen::product);
		}
		o = library_output();
		// The library in the bridge attaches anew after every change.
		ASSERT_TRUE(wait_settled(o, from, c.command ? "bridge: pen attached" : "pen back")) << bridge->log();
		// The same tablet device throughout a replug: sway keeps its input.
		if (!c.command) {
			EXPECT_NE(bridge->log().find("ABS_PRESSURE 0..2047; kept", from), std::string::npos) << bridge->log();
		}
		points_land_on(o);
	}
	EXPECT_EQ(bridge->stop(), 0) << bridge->log();
}

// At a fractional scale Xwayland rounds the output's width down to a
// multiple of 8 (853 to 848 at 1.5) while its screen spans the whole
// output: the library's pixel p is the output's p all the same, and every
// point lands on its centre, short of the output's last few pixels.
TEST_F(BridgeUnderSway, PenLandsOnTheLibrarysPixelAtAFractionalScale)
{
	ASSERT_TRUE(sway->msg("output HEADLESS-2 scale 1.5")) << sway->log();
	OutputPlace o, library;
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(20);) {
		o = outputs()["HEADLESS-2"];
		Captured out = capture_output([&] { GetDeviceStatus(); });
		DEVICE_INFO info{};
		const MONITOR_BOUNDS &b = info.MonitorBounds;
		if (o.width < 1280 && GetDeviceInfo(&info) == 0 && b.left == o.x && b.top == o.y &&
		    b.bottom == o.y + o.height && b.right - b.left > o.width - 8)
			library = {"", b.left, b.top, b.right - b.left, b.bottom - b.top};
		if (library.width > 0)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	ASSERT_GT(library.width, 0) << client->log() << run_as_session_user(*sway, {"/usr/bin/xrandr"}, display);
	EXPECT_EQ(library.width % 8, 0) << library.width;
	bridge = std::make_unique<bridge_test::BridgeProcess>(std::vector<std::string>{"--verbose"});
	ASSERT_TRUE(wait_said(mapped_onto(o), 1)) << bridge->log() << sway->log();
	std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
	EXPECT_NE(bridge->log().find("bridge: sway output HEADLESS-2 " + size + "+" + std::to_string(o.x) + "+" +
				     std::to_string(o.y) +
				     " (scale 1.5), the library's monitor in Xwayland's layout; the library's monitor " +
				     std::to_string(library.width) + "x" + size.substr(size.find('x') + 1) + "+" +
				     std::to_string(o.x) + "+" + std::to_string(o.y) +
				     " is Xwayland's, its width rounded down to a multiple of 8"),
		  std::string::npos)
		<< bridge->log();
	points_land_on(o, library);
	EXPECT_EQ(bridge->stop(), 0) << bridge->log();
}

namespace {

// Where the tip is as a Wayland client sees it through sway's libinput: one
// point after another in one proximity, each with what its frame brought.
class TipUnderSway : public BridgeUnderSway {
protected:
	void start(std::vector<std::string> args)
	{
		OutputPlace o = library_output();
		args.insert(args.end(), {"--proximity-timeout", "5000"});
		bridge = std::make_unique<bridge_test::BridgeProcess>(args);
		ASSERT_TRUE(wait_settled(o, 0, "bridge: pen attached")) << bridge->log() << sway->log();
	}
	// The pen hovers in, then each raw pressure a little further right.
	std::vector<PenClient::ToolPoint> points(const std::vector<int> &pressures)
	{
		int raw_y = test_pen::full_scale_y / 2;
		auto out = client->tool_points(pressures.size() + 1, [&](size_t i) {
			int raw_x = test_pen::full_scale_x / 4 + 200 * int(i);
			int pressure = i == 0 ? 0 : pressures[i - 1];
			pen->inject(test_pen::report(uint16_t(raw_x), uint16_t(raw_y), uint16_t(pressure)));
		});
		out.erase(out.begin()); // the hover
		return out;
	}
	// Each point's tip and pressure against the bridge's rule.
	void expect_tips(const std::vector<int> &pressures, const std::vector<bool> &tips)
	{
		std::vector<PenClient::ToolPoint> seen = points(pressures);
		ASSERT_EQ(seen.size(), pressures.size());
		std::string trace;
		for (size_t i = 0; i < seen.size(); i++)
			trace += "raw " + std::to_string(pressures[i]) + ": " + (seen[i].down ? "down " : "") +
				 (seen[i].up ? "up " : "") + "pressure " + std::to_string(seen[i].pressure) + "\n";
		SCOPED_TRACE(trace + client->log() + bridge->log());
		bool down = false;
		for (size_t i = 0; i < seen.size(); i++) {
			SCOPED_TRACE("raw pressure " + std::to_string(pressures[i]));
			EXPECT_EQ(seen[i].down, tips[i] && !down);
			EXPECT_EQ(seen[i].up, !tips[i] && down);
			if (!tips[i]) {
				EXPECT_EQ(seen[i].pressure, 0) << "no pressure while not touching";
			}
			down = tips[i];
		}
	}
};

} // namespace

// Above 500 and not at 300 or 499; the first touching level's pressure is
// small, the next higher.
TEST_F(TipUnderSway, TipThresholdMovesTheTip)
{
	start({"--tip-threshold", "500"});
	expect_tips({300, 499, 501, 1000, 499, 0}, {false, false, true, true, false, false});
	std::vector<PenClient::ToolPoint> seen = points({501, 1000, 0});
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_GT(seen[0].pressure, 0);
	EXPECT_LT(seen[0].pressure, 65535 / 10);
	EXPECT_GT(seen[1].pressure, seen[0].pressure);
}

TEST_F(TipUnderSway, NoTouchNeverPutsTheTipDown)
{
	start({"--no-touch"});
	expect_tips({1, 1000, 2000, 2047, 0}, {false, false, false, false, false});
}

// At the default threshold the least pressure is a touch for the bridge and
// the desktop alike.
TEST_F(TipUnderSway, LeastPressureTouchesAtTheDefaultThreshold)
{
	start({});
	expect_tips({1, 2, 0, 1, 0}, {true, true, false, true, false});
}
