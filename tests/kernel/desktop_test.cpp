// KWin and mutter in the guest on the real kernel: where they put a tablet by default, their interfaces moving it, their panels beside the bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "bridge_support.h"
#include "compositors/compositor.h"
#include "desktop_bed.h"
#include "kernel_devices.h"
#include "output_capture.h"
#include "profile/pressure_feel.h"

using namespace desktop_bed;
using sway_bed::PenClient;

namespace {

// The bridge's own ids, for which the package installs a libwacom file.
constexpr uint16_t vendor = 0x2f52, product = 0x6621;

struct Place {
	const char *output;
	double x, y;
};

// The profile of the tests of the desktop's panels: the output's content
// shifted a tenth to the right and squeezed into its middle half
// vertically, and a soft tip.
const char panel_profile[] = "calibration = 1 0 0.1 0 0.5 0.25\n"
			     "pressure-curve = 0 0.6 0.4 1\n";

// Where the profile's calibration puts the library's pixel of an output.
std::pair<double, double> calibrated(const CompositorOutput &o, int px, int py)
{
	return {px + o.rect.width / 10 + 0.5, py / 2 + o.rect.height / 4 + 0.5};
}

// What the bridge writes on an axis 0..max for a raw pressure, with the
// profile's curve or without.
int bridge_pressure(int raw, int max, bool curve)
{
	profile::Profile p;
	if (curve)
		p.curve = {0, 0.6, 0.4, 1};
	return touch_pressure(feel_of(p, max, -1), raw, max);
}

// The pressure libinput (Debian 12's 1.22) hands the compositor for an
// axis value, 0..1: from 1 % of the axis up, as measured under both.
double libinput_pressure(int value, int max)
{
	return std::clamp((double(value) / max - 0.01) / 0.99, 0.0, 1.0);
}

// The raw pressures whose feel the tests of the panels check.
constexpr int pressure_raws[] = {150, 300, 500, 700, 900};

// The N of the bridge's "ABS_PRESSURE 0..N".
int axis_pressure_max(const std::string &log)
{
	size_t at = log.find("ABS_PRESSURE 0..");
	return at == std::string::npos ? -1 : atoi(log.c_str() + at + strlen("ABS_PRESSURE 0.."));
}

// Where a tablet value lands on an output: 0..max over its size (KWin
// scales by max, mutter by max + 1: the same within a pixel).
double on_output(int value, int max, int size)
{
	return double(value) * size / (max + 1);
}

class DesktopBed : public ::testing::Test {
protected:
	void up(Kind kind, bool xwayland = false)
	{
		ASSERT_TRUE(session.up()) << session.log();
		// The bridge's libinput quirk, as the package installs it: no
		// smoothing of the tablet's positions.
		ASSERT_TRUE(run("mkdir -p /etc/libinput && cp " PENDISPLAY_QUIRKS " /etc/libinput/local-overrides.quirks"));
		compositor = std::make_unique<desktop_bed::Compositor>(kind, xwayland);
		ASSERT_TRUE(compositor->up()) << compositor->log();
		client = std::make_unique<PenClient>();
		ASSERT_TRUE(client->wait("ready", 60000)) << client->log() << compositor->log();
		interface = kind == Kind::kwin ? make_kwin_compositor() : make_mutter_compositor();
	}

	// The compositor's outputs, as its interface tells them, and as the
	// client's xdg-output sees them: the same names and rectangles.
	void expect_two_outputs()
	{
		std::string error;
		ASSERT_TRUE(interface->outputs(outputs, error)) << error;
		ASSERT_EQ(outputs.size(), 2u);
		const Rect expected[] = {{0, 0, 1920, 1080}, {1920, 0, 1024, 768}};
		const char *names[] = {"Virtual-1", "Virtual-2"};
		for (int i = 0; i < 2; i++) {
			EXPECT_EQ(outputs[i].name, names[i]);
			EXPECT_EQ(outputs[i].rect, expected[i]) << outputs[i].name;
		}
		std::vector<sway_bed::OutputPlace> seen = client->outputs();
		ASSERT_EQ(seen.size(), 2u) << client->log();
		for (const sway_bed::OutputPlace &p : seen) {
			int i = p.name == names[0] ? 0 : 1;
			EXPECT_EQ(p.name, names[i]);
			EXPECT_EQ((Rect{p.x, p.y, p.width, p.height}), expected[i]) << p.name;
		}
	}

	const CompositorOutput &output(const std::string &name) const
	{
		for (const CompositorOutput &o : outputs)
			if (o.name == name)
				return o;
		static CompositorOutput none;
		return none;
	}

	// Hovers from a point beside the target onto it (a compositor may send
	// no position at proximity-in) and says where the last motion landed.
	// mutter loses the first stroke after its start, whenever it comes:
	// strokes are thrown away until one arrives, and nothing is checked of
	// them, so the points that are checked never meet that loss.
	void warm_up(const std::function<void()> &stroke, int out_ms = 5000)
	{
		for (int i = 0; i < 10; i++) {
			client->skip_to_end();
			stroke();
			if (client->wait("tool proximity-out", out_ms))
				return;
		}
		ADD_FAILURE() << "mutter delivered none of ten strokes\n"
			      << client->log() << compositor->log();
	}

	std::optional<sway_bed::Landing> land(Tablet &tablet, int x, int y)
	{
		client->skip_to_end();
		int beside = x > tablet.max() / 2 ? x - 7 : x + 7;
		EXPECT_TRUE(tablet.hover({{beside, y}, {x, y}})) << "the tablet refused a frame";
		std::optional<sway_bed::Landing> last;
		for (auto l = client->next_landing("tool", 20000); l; l = client->next_landing("tool", 500))
			last = l;
		return last;
	}

	void expect_lands(Tablet &tablet, const std::string &output_name, int width, int height, const char *when)
	{
		// Not the axes' maximum: KWin scales 0..max onto 0..size, so that
		// the maximum lands one past the output's last pixel (on the
		// next output, or on no surface at all).
		const std::pair<int, int> values[] = {{0, 0}, {5000, 5000}, {9990, 9990}, {2500, 7500}};
		for (auto [x, y] : values) {
			std::optional<sway_bed::Landing> l = land(tablet, x, y);
			ASSERT_TRUE(l) << when << ": no motion for " << x << "," << y << "\n"
				       << client->log();
			EXPECT_EQ(l->output, output_name) << when << " " << x << "," << y;
			EXPECT_NEAR(l->x, on_output(x, tablet.max(), width), 1.0) << when << " " << x << "," << y;
			EXPECT_NEAR(l->y, on_output(y, tablet.max(), height), 1.0) << when << " " << x << "," << y;
		}
	}

	// The compositor and its Xwayland go away while the bridge runs on,
	// which says so, and start anew; the client with them. KWin restarts
	// itself.
	void restart(Kind kind, const bridge_test::BridgeProcess &bridge, const std::string &gone)
	{
		client.reset();
		compositor.reset();
		ASSERT_TRUE(bridge_says(bridge, gone)) << bridge.log();
		compositor = std::make_unique<desktop_bed::Compositor>(kind, true);
		ASSERT_TRUE(compositor->up()) << compositor->log();
		client = std::make_unique<PenClient>();
		ASSERT_TRUE(client->wait("ready", 60000)) << client->log() << compositor->log();
		ASSERT_TRUE(use_xwayland()) << compositor->log();
	}

	// Waits for the bridge's log to say text count times.
	static bool bridge_says(const bridge_test::BridgeProcess &bridge, const std::string &text, size_t count = 1)
	{
		for (int i = 0; i < 600; i++) {
			std::string log = bridge.log();
			size_t n = 0;
			for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
				n++;
			if (n >= count)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return false;
	}

	// Each raw position of the pen lands on the library's pixel of the
	// pen's output, surface-local: at its centre (centred), or within it
	// under KWin, where the bridge keeps the points off the pixels' far
	// halves. A point comes with one beside it first:
	// mutter sends no position at proximity-in, only at the next motion.
	void expect_pen_on_library_pixels(kernel_hid::UhidDevice &pen, const std::string &output_name,
					  const std::string &when, bool centred)
	{
		const CompositorOutput &o = output(output_name);
		ASSERT_FALSE(o.name.empty()) << output_name;
		const std::pair<int, int> raws[] = {{0, 0},
						    {test_pen::full_scale_x / 2, test_pen::full_scale_y / 2},
						    {test_pen::full_scale_x, test_pen::full_scale_y},
						    {test_pen::full_scale_x / 4, test_pen::full_scale_y * 3 / 4}};
		for (auto [x, y] : raws) {
			client->skip_to_end();
			int beside = x > test_pen::full_scale_x / 2 ? x - 40 : x + 40;
			pen.inject(test_pen::report(uint16_t(beside), uint16_t(y), 0));
			pen.inject(test_pen::report(uint16_t(x), uint16_t(y), 0));
			std::optional<sway_bed::Landing> last;
			for (auto l = client->next_landing("tool", 20000); l; l = client->next_landing("tool", 500))
				last = l;
			std::string where = when + ", raw " + std::to_string(x) + "," + std::to_string(y);
			ASSERT_TRUE(last) << where << ": no motion\n"
					  << client->log();
			// The library's far edge (origin + size at full scale) is the
			// output's last pixel for the bridge, which keeps points on it.
			int px = std::min(bridge_test::library_x(x, o.rect.x, o.rect.width) - o.rect.x, o.rect.width - 1);
			int py = std::min(bridge_test::library_y(y, o.rect.y, o.rect.height) - o.rect.y, o.rect.height - 1);
			EXPECT_EQ(last->output, o.name) << where;
			if (centred) {
				// The pixel's centre, to the step of Wayland's fixed-point numbers.
				EXPECT_NEAR(last->x, px + 0.5, 1.0 / 256) << where;
				EXPECT_NEAR(last->y, py + 0.5, 1.0 / 256) << where;
			} else {
				EXPECT_EQ(int(std::floor(last->x)), px) << where << ": x " << last->x;
				EXPECT_EQ(int(std::floor(last->y)), py) << where << ": y " << last->y;
			}
		}
	}

	// With --tip-threshold 500: two hovers (mutter gives no position at
	// proximity-in), then raw 300 and 499 neither touch nor carry pressure,
	// 501 and 1000 touch, 0 lifts.
	void expect_tip_above_the_threshold(kernel_hid::UhidDevice &pen)
	{
		const int pressures[] = {0, 0, 300, 499, 501, 1000, 0};
		const bool tips[] = {false, false, false, false, true, true, false};
		const size_t count = sizeof pressures / sizeof pressures[0];
		int raw_y = test_pen::full_scale_y / 2;
		auto seen = client->tool_points(count, [&](size_t i) {
			int raw_x = test_pen::full_scale_x / 4 + 200 * int(i);
			pen.inject(test_pen::report(uint16_t(raw_x), uint16_t(raw_y), uint16_t(pressures[i])));
		});
		ASSERT_EQ(seen.size(), count) << client->log();
		std::string trace;
		for (size_t i = 0; i < seen.size(); i++)
			trace += "raw " + std::to_string(pressures[i]) + ": " + (seen[i].down ? "down " : "") +
				 (seen[i].up ? "up " : "") + "pressure " + std::to_string(seen[i].pressure) + "\n";
		SCOPED_TRACE(trace + client->log());
		bool down = false;
		for (size_t i = 0; i < seen.size(); i++) {
			bool tip = tips[i];
			SCOPED_TRACE("raw pressure " + std::to_string(pressures[i]));
			EXPECT_EQ(seen[i].down, tip && !down);
			EXPECT_EQ(seen[i].up, !tip && down);
			if (tip)
				EXPECT_GT(seen[i].pressure, 0);
			else
				EXPECT_EQ(seen[i].pressure, 0) << "no pressure while not touching";
			down = tip;
		}
	}

	// The pen's profile, as the bridge names it in its log, saved as a save
	// writes it; removed again at the end of the test, as the rest of the
	// boot's tests expect none.
	bool save_profile(const bridge_test::BridgeProcess &bridge, const std::string &text)
	{
		std::string log = bridge.log();
		size_t at = log.find("bridge: profile /");
		if (at == std::string::npos)
			return false;
		at += strlen("bridge: profile ");
		profile_file = log.substr(at, log.find(": ", at) - at);
		std::string folder = profile_file.substr(0, profile_file.rfind('/'));
		std::string temporary = folder + "/.profile.tmp";
		if (!run("mkdir -p " + folder))
			return false;
		std::ofstream(temporary) << text;
		return rename(temporary.c_str(), profile_file.c_str()) == 0;
	}
	void TearDown() override
	{
		if (!profile_file.empty())
			unlink(profile_file.c_str());
	}

	// Each raw position of the pen lands where `expected` puts the library's
	// pixel (px, py) of the output, surface-local, to the pixel.
	void expect_landings(kernel_hid::UhidDevice &pen, const CompositorOutput &o, const std::string &when,
			     const std::function<std::pair<double, double>(int, int)> &expected)
	{
		const std::pair<int, int> raws[] = {{test_pen::full_scale_x / 4, test_pen::full_scale_y / 4},
						    {test_pen::full_scale_x / 2, test_pen::full_scale_y / 2},
						    {test_pen::full_scale_x * 3 / 4, test_pen::full_scale_y / 2},
						    {test_pen::full_scale_x / 2, test_pen::full_scale_y * 3 / 4}};
		for (auto [x, y] : raws) {
			client->skip_to_end();
			pen.inject(test_pen::report(uint16_t(x + 40), uint16_t(y), 0));
			pen.inject(test_pen::report(uint16_t(x), uint16_t(y), 0));
			std::optional<sway_bed::Landing> last;
			for (auto l = client->next_landing("tool", 20000); l; l = client->next_landing("tool", 500))
				last = l;
			std::string where = when + ", raw " + std::to_string(x) + "," + std::to_string(y);
			ASSERT_TRUE(last) << where << ": no motion\n"
					  << client->log();
			int px = bridge_test::library_x(x, o.rect.x, o.rect.width) - o.rect.x;
			int py = bridge_test::library_y(y, o.rect.y, o.rect.height) - o.rect.y;
			auto [ex, ey] = expected(px, py);
			EXPECT_EQ(last->output, o.name) << where;
			EXPECT_NEAR(last->x, ex, 1.5) << where;
			EXPECT_NEAR(last->y, ey, 1.5) << where;
		}
	}

	// The pressures a client sees for raw pressures (pressure_raws), against
	// `expected` of each (of 65535), to 2 % of the range.
	void expect_pressures(kernel_hid::UhidDevice &pen, const std::string &when,
			      const std::function<double(int)> &expected)
	{
		// Two hovers first: mutter gives no position at proximity-in.
		const size_t count = 2 + std::size(pressure_raws) + 1;
		auto raw = [](size_t i) { return i < 2 || i == count - 1 ? 0 : pressure_raws[i - 2]; };
		int raw_y = test_pen::full_scale_y / 2;
		auto seen = client->tool_points(count, [&](size_t i) {
			int raw_x = test_pen::full_scale_x / 4 + 200 * int(i);
			pen.inject(test_pen::report(uint16_t(raw_x), uint16_t(raw_y), uint16_t(raw(i))));
		});
		ASSERT_EQ(seen.size(), count) << client->log();
		for (size_t i = 2; i + 1 < count; i++)
			EXPECT_NEAR(double(seen[i].pressure), expected(raw(i)), 65535 * 0.02)
				<< when << ", raw pressure " << raw(i) << "\n"
				<< client->log();
	}

	std::string profile_file;
	desktop_bed::Session session;
	std::unique_ptr<desktop_bed::Compositor> compositor;
	std::unique_ptr<PenClient> client;
	std::unique_ptr<::Compositor> interface;
	std::vector<CompositorOutput> outputs;
};

// Waits until KWin lists the device among its inputs.
bool kwin_lists(const std::string &devnode)
{
	std::string sys_name = devnode.substr(devnode.rfind('/') + 1);
	for (int i = 0; i < 200; i++) {
		if (run("gdbus call --session -d org.kde.KWin -o /org/kde/KWin/InputDevice -m "
			"org.freedesktop.DBus.Properties.Get org.kde.KWin.InputDeviceManager devicesSysNames "
			"| grep -q \"'" +
			sys_name + "'\""))
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return false;
}

using KwinDesktop = DesktopBed;

TEST_F(KwinDesktop, FirstOutputByDefaultAndOutputNameMovesTheTablet)
{
	ASSERT_NO_FATAL_FAILURE(up(Kind::kwin));
	ASSERT_NO_FATAL_FAILURE(expect_two_outputs());
	Tablet tablet(vendor, product);
	ASSERT_TRUE(tablet.ok()) << tablet.error();
	ASSERT_TRUE(kwin_lists(tablet.devnode())) << compositor->log();
	// By default KWin maps a tablet onto one output, its active one (here
	// the output of the client's last window): the whole range there.
	std::optional<sway_bed::Landing> first = land(tablet, 5000, 5000);
	ASSERT_TRUE(first) << client->log();
	const CompositorOutput &active = output(first->output);
	ASSERT_FALSE(active.name.empty()) << first->output;
	expect_lands(tablet, active.name, active.rect.width, active.rect.height, "by default");

	TabletDevice device = {"pendisplay pen", vendor, product, tablet.devnode()};
	for (const char *name : {"Virtual-2", "Virtual-1"}) {
		std::string said;
		ASSERT_TRUE(interface->map_tablet(device, output(name), said)) << said;
		EXPECT_NE(said.find(name), std::string::npos) << said;
		const CompositorOutput &o = output(name);
		expect_lands(tablet, name, o.rect.width, o.rect.height, said.c_str());
	}
}

namespace {

// The tablet devices the bridge made, not counting one it kept through a
// replug (said "; kept").
int devices_made(const std::string &log)
{
	int made = 0;
	for (size_t at = log.find("bridge: pendisplay pen at "); at != std::string::npos;
	     at = log.find("bridge: pendisplay pen at ", at + 1)) {
		size_t end = std::min(log.find('\n', at), log.size());
		made += log.compare(end - 6, 6, "; kept") != 0;
	}
	return made;
}

} // namespace

// The bridge started after KWin: the pen on the library's pixel of the pen's
// output, again after the pen is replugged, and again once KWin (and its
// Xwayland) went away and started anew while the bridge ran on: KWin
// restarts itself.
TEST_F(KwinDesktop, BridgePutsThePenOnTheLibrarysPixelAfterAReplugAndAKwinRestart)
{
	ASSERT_NO_FATAL_FAILURE(up(Kind::kwin, true));
	ASSERT_NO_FATAL_FAILURE(expect_two_outputs());
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice *pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({});
	ASSERT_TRUE(bridge_says(bridge, "KWin maps")) << bridge.log() << compositor->log();
	std::string log = bridge.log();
	std::string pens_output = log.find("onto output Virtual-2") != std::string::npos ? "Virtual-2" : "Virtual-1";
	ASSERT_NO_FATAL_FAILURE(expect_pen_on_library_pixels(*pen, pens_output, "bridge after KWin", false));

	pen->unplug();
	pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	ASSERT_TRUE(bridge_says(bridge, "KWin maps", 2)) << bridge.log();
	// The same tablet device throughout: KWin keeps its input and mapping.
	EXPECT_EQ(devices_made(bridge.log()), 1) << bridge.log();
	ASSERT_NO_FATAL_FAILURE(expect_pen_on_library_pixels(*pen, pens_output, "after a replug", false));

	ASSERT_NO_FATAL_FAILURE(restart(Kind::kwin, bridge, "cannot ask KWin"));
	ASSERT_TRUE(bridge_says(bridge, "KWin maps", 3)) << bridge.log() << compositor->log();
	expect_pen_on_library_pixels(*pen, pens_output, "after KWin started anew", false);
}

// The tip where the bridge's threshold puts it, as KWin's libinput gives
// it to a client.
TEST_F(KwinDesktop, BridgesTipThresholdIsTheClientsTip)
{
	ASSERT_NO_FATAL_FAILURE(up(Kind::kwin, true));
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({"--tip-threshold", "500", "--proximity-timeout", "5000"});
	ASSERT_TRUE(bridge_says(bridge, "KWin maps")) << bridge.log() << compositor->log();
	expect_tip_above_the_threshold(pen);
}


// Plasma's settings of the bridge's tablet beside its profile: at their
// neutral values the profile's calibration and curve apply; the panel's
// area (KWin's outputArea) set while the bridge runs holds, the profile's
// calibration set aside and said so. KWin 5.27 has no curve of its own:
// the profile's applies, once, throughout.
TEST_F(KwinDesktop, OneOwnerOfTheCalibrationAndTheCurveBesidePlasmasSettings)
{
	ASSERT_NO_FATAL_FAILURE(up(Kind::kwin, true));
	ASSERT_NO_FATAL_FAILURE(expect_two_outputs());
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({"--proximity-timeout", "5000"});
	ASSERT_TRUE(bridge_says(bridge, "KWin maps")) << bridge.log() << compositor->log();
	ASSERT_TRUE(save_profile(bridge, panel_profile)) << bridge.log();
	ASSERT_TRUE(bridge_says(bridge, " changed; applied calibration, pressure-curve")) << bridge.log();
	ASSERT_TRUE(bridge_says(bridge, "outputArea [0, 0, 1, 1] is neutral: the profile's calibration applies"))
		<< bridge.log();
	std::string log = bridge.log();
	const CompositorOutput &o = output(log.find("onto output Virtual-2") != std::string::npos ? "Virtual-2" : "Virtual-1");
	int max = axis_pressure_max(log);
	ASSERT_GT(max, 0) << log;
	auto once = [&](int raw) { return 65535 * libinput_pressure(bridge_pressure(raw, max, true), max); };
	ASSERT_NO_FATAL_FAILURE(expect_landings(pen, o, "KWin's settings neutral",
						[&](int px, int py) { return calibrated(o, px, py); }));
	expect_pressures(pen, "KWin's settings neutral", once);

	// As Plasma's panel sets it: through KWin, which saves it in kcminputrc.
	size_t at = log.find("KWin maps ") + strlen("KWin maps ");
	std::string device = log.substr(at, log.find(' ', at) - at);
	std::string set = "gdbus call --session -d org.kde.KWin -o " + device +
			  " -m org.freedesktop.DBus.Properties.Set org.kde.KWin.InputDevice outputArea ";
	ASSERT_TRUE(run(set + "'<(0.5, 0.0, 0.5, 0.5)>'"));
	ASSERT_TRUE(bridge_says(bridge, "outputArea [0.5, 0, 0.5, 0.5] holds: the profile's calibration is set aside"))
		<< bridge.log();
	expect_landings(pen, o, "KWin's outputArea the right half's top half", [&](int px, int py) {
		return std::pair<double, double>{o.rect.width / 2 + (px + 0.5) / 2, (py + 0.5) / 2};
	});
	expect_pressures(pen, "KWin's outputArea set", once);
	EXPECT_TRUE(run(set + "'<(0.0, 0.0, 1.0, 1.0)>'"));
}

using MutterDesktop = DesktopBed;

TEST_F(MutterDesktop, WholeDesktopByDefaultAndTheOutputKeyMovesTheTablet)
{
	ASSERT_NO_FATAL_FAILURE(up(Kind::mutter));
	ASSERT_NO_FATAL_FAILURE(expect_two_outputs());
	Tablet tablet(vendor, product);
	ASSERT_TRUE(tablet.ok()) << tablet.error();
	warm_up([&] { tablet.stroke({{100, 100}, {200, 200}}); });

	// Over the whole desktop, 2944x1080: the middle is on Virtual-1, far
	// from the middle of either output.
	std::optional<sway_bed::Landing> l = land(tablet, 5000, 5000);
	ASSERT_TRUE(l) << client->log() << compositor->log();
	EXPECT_EQ(l->output, "Virtual-1");
	EXPECT_NEAR(l->x, on_output(5000, tablet.max(), 2944), 3.0);
	EXPECT_NEAR(l->y, on_output(5000, tablet.max(), 1080), 3.0);

	TabletDevice device = {"pendisplay pen", vendor, product, tablet.devnode()};
	for (const char *name : {"Virtual-2", "Virtual-1"}) {
		std::string said;
		ASSERT_TRUE(interface->map_tablet(device, output(name), said)) << said << compositor->log();
		EXPECT_NE(said.find("output ['LNX', 'Linux "), std::string::npos) << said;
		const CompositorOutput &o = output(name);
		expect_lands(tablet, name, o.rect.width, o.rect.height, said.c_str());
	}
}

// The bridge started after mutter, with the package's libwacom file: the pen
// on the library's pixel of the pen's output, and again after a replug.
TEST_F(MutterDesktop, BridgePutsThePenOnTheLibrarysPixelAndAgainAfterAReplug)
{
	ASSERT_TRUE(run("mkdir -p /etc/libwacom && cp " PENDISPLAY_LIBWACOM_FILE " /etc/libwacom/"));
	ASSERT_NO_FATAL_FAILURE(up(Kind::mutter, true));
	ASSERT_NO_FATAL_FAILURE(expect_two_outputs());
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice *pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({});
	ASSERT_TRUE(bridge_says(bridge, "mutter maps")) << bridge.log() << compositor->log();
	std::string log = bridge.log();
	EXPECT_EQ(log.find("libwacom knows no display tablet"), std::string::npos) << log;
	std::string pens_output = log.find("onto Virtual-2") != std::string::npos ? "Virtual-2" : "Virtual-1";
	warm_up([&] {
		pen->inject(test_pen::report(1000, 1000, 300));
		pen->inject(test_pen::report(1100, 1100, 300));
		pen->inject(test_pen::report(1100, 1100, 0));
	});
	ASSERT_NO_FATAL_FAILURE(expect_pen_on_library_pixels(*pen, pens_output, "bridge after mutter", true));

	pen->unplug();
	pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	ASSERT_TRUE(bridge_says(bridge, "mutter maps", 2)) << bridge.log();
	// The same tablet device throughout: mutter keeps its input and mapping.
	EXPECT_EQ(devices_made(bridge.log()), 1) << bridge.log();
	expect_pen_on_library_pixels(*pen, pens_output, "after a replug", true);
}

// The same under mutter. Last of mutter's: the bridge leaves its mapping in
// mutter's settings, which the default mapping of the tests above must not see.
TEST_F(MutterDesktop, BridgesTipThresholdIsTheClientsTip)
{
	ASSERT_TRUE(run("mkdir -p /etc/libwacom && cp " PENDISPLAY_LIBWACOM_FILE " /etc/libwacom/"));
	ASSERT_NO_FATAL_FAILURE(up(Kind::mutter, true));
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({"--tip-threshold", "500", "--proximity-timeout", "5000"});
	ASSERT_TRUE(bridge_says(bridge, "mutter maps")) << bridge.log() << compositor->log();
	warm_up(
		[&] {
			pen.inject(test_pen::report(1000, 1000, 1000));
			pen.inject(test_pen::report(1100, 1100, 1000));
			pen.inject(test_pen::report(1100, 1100, 0));
		},
		7000);
	expect_tip_above_the_threshold(pen);
}

// GNOME's settings of the bridge's tablet beside its profile: at their
// neutral values the profile's calibration and curve apply; the panel's tip
// feel (the stylus's pressure-curve) and area, set while the bridge runs,
// hold in their place, each said in the log: one curve and one
// calibration. keep-aspect changes nothing on the bridge's tablet, whose
// axes have the output's proportions.
TEST_F(MutterDesktop, OneOwnerOfTheCalibrationAndTheCurveBesideGnomesSettings)
{
	ASSERT_TRUE(run("mkdir -p /etc/libwacom && cp " PENDISPLAY_LIBWACOM_FILE " /etc/libwacom/"));
	ASSERT_NO_FATAL_FAILURE(up(Kind::mutter, true));
	ASSERT_NO_FATAL_FAILURE(expect_two_outputs());
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({"--proximity-timeout", "5000"});
	ASSERT_TRUE(bridge_says(bridge, "mutter maps")) << bridge.log() << compositor->log();
	ASSERT_TRUE(save_profile(bridge, panel_profile)) << bridge.log();
	ASSERT_TRUE(bridge_says(bridge, " changed; applied calibration, pressure-curve")) << bridge.log();
	const std::string tablet_keys = "org.gnome.desktop.peripherals.tablet:/org/gnome/desktop/peripherals/tablets/2f52:6621/";
	const std::string stylus_keys =
		"org.gnome.desktop.peripherals.tablet.stylus:/org/gnome/desktop/peripherals/stylus/default-2f52:6621/";
	ASSERT_TRUE(bridge_says(bridge, "GNOME's tablet settings: pressure-curve [0, 0, 100, 100] at "
					"/org/gnome/desktop/peripherals/stylus/default-2f52:6621/ is neutral: the "
					"profile's pressure-curve applies; area [0, 0, 0, 0] at "
					"/org/gnome/desktop/peripherals/tablets/2f52:6621/ is neutral: the profile's "
					"calibration applies"))
		<< bridge.log();
	std::string log = bridge.log();
	const CompositorOutput &o = output(log.find("onto Virtual-2") != std::string::npos ? "Virtual-2" : "Virtual-1");
	int max = axis_pressure_max(log);
	ASSERT_GT(max, 0) << log;
	warm_up(
		[&] {
			pen.inject(test_pen::report(1000, 1000, 1000));
			pen.inject(test_pen::report(1100, 1100, 1000));
			pen.inject(test_pen::report(1100, 1100, 0));
		},
		7000);
	ASSERT_NO_FATAL_FAILURE(expect_landings(pen, o, "GNOME's settings neutral",
						[&](int px, int py) { return calibrated(o, px, py); }));
	expect_pressures(pen, "GNOME's settings neutral",
			 [&](int raw) { return 65535 * libinput_pressure(bridge_pressure(raw, max, true), max); });

	// As GNOME Settings' tablet panel writes them.
	ASSERT_TRUE(run("gsettings set " + tablet_keys + " keep-aspect true"));
	ASSERT_TRUE(run("gsettings set " + stylus_keys + " pressure-curve '[0, 50, 50, 100]'"));
	ASSERT_TRUE(bridge_says(bridge, "pressure-curve [0, 50, 50, 100] at /org/gnome/desktop/peripherals/stylus/"
					"default-2f52:6621/ holds: the profile's pressure-curve is set aside"))
		<< bridge.log();
	ASSERT_TRUE(run("gsettings set " + tablet_keys + " area '[0.2, 0.0, 0.0, 0.2]'"));
	ASSERT_TRUE(bridge_says(bridge, "area [0.2, 0, 0, 0.2] at /org/gnome/desktop/peripherals/tablets/2f52:6621/ "
					"holds: the profile's calibration is set aside"))
		<< bridge.log();
	// mutter's area: a fifth cut off on the left and at the bottom.
	expect_landings(pen, o, "GNOME's area and keep-aspect set", [&](int px, int py) {
		return std::pair<double, double>{(px + 0.5 - 0.2 * o.rect.width) / 0.8, (py + 0.5) / 0.8};
	});
	// mutter's curve on the bridge's unbent pressures, as it bends them on
	// a tablet of the test's own with the same ids: the one curve the client
	// is to see.
	Tablet reference(vendor, product);
	ASSERT_TRUE(reference.ok()) << reference.error();
	warm_up([&] { reference.stroke({{5000, 2000}, {5100, 2100}}); });
	auto once = client->tool_points(std::size(pressure_raws), [&](size_t i) {
		int value = bridge_pressure(pressure_raws[i], max, false);
		reference.press(5000 + 100 * int(i), 5000, (value * reference.pressure_max() + max / 2) / max);
	});
	ASSERT_EQ(once.size(), std::size(pressure_raws)) << client->log();
	std::map<int, double> gnome_once;
	for (size_t i = 0; i < once.size(); i++) {
		gnome_once[pressure_raws[i]] = double(once[i].pressure);
		double unbent = 65535 * libinput_pressure(bridge_pressure(pressure_raws[i], max, false), max);
		EXPECT_GT(once[i].pressure, unbent + 2000) << "GNOME's curve bends raw " << pressure_raws[i];
	}
	expect_pressures(pen, "GNOME's pressure-curve set", [&](int raw) { return gnome_once[raw]; });
	for (const char *key : {"keep-aspect", "area"})
		EXPECT_TRUE(run("gsettings reset " + tablet_keys + " " + key));
	EXPECT_TRUE(run("gsettings reset " + stylus_keys + " pressure-curve"));
}

} // namespace
