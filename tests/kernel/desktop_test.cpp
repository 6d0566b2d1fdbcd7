// KWin and mutter in the guest on the real kernel: where they put a tablet by default, their interfaces moving it, their panels beside the bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <thread>

#include "bridge_support.h"
#include "compositors/compositor.h"
#include "desktop_bed.h"
#include "kernel_devices.h"
#include "output_capture.h"
#include "outputs/monitor_identity.h"
#include "outputs/x_screen.h"
#include "process_run.h"
#include "profile/pressure_feel.h"
#include "profile/profile_file.h"
#include "temp_dir.h"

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
		ASSERT_TRUE(interface->outputs(outputs, error)) << error << "\n"
								<< compositor->log();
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
		if (!stroke_arrives(stroke, 10, out_ms))
			ADD_FAILURE() << "mutter delivered none of ten strokes\n"
				      << client->log() << compositor->log();
	}
	// Strokes until one reaches the client; false when none of tries did.
	bool stroke_arrives(const std::function<void()> &stroke, int tries, int out_ms = 5000)
	{
		for (int i = 0; i < tries; i++) {
			client->skip_to_end();
			stroke();
			if (client->wait("tool proximity-out", out_ms))
				return true;
		}
		return false;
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

	// Where the client saw the tool last after a hover at raw (beside, y),
	// then at (x, y): mutter sends no position at proximity-in, only at
	// the next motion.
	std::optional<sway_bed::Landing> landing(kernel_hid::UhidDevice &pen, int beside, int x, int y)
	{
		client->skip_to_end();
		pen.inject(test_pen::report(uint16_t(beside), uint16_t(y), 0));
		pen.inject(test_pen::report(uint16_t(x), uint16_t(y), 0));
		std::optional<sway_bed::Landing> last;
		for (auto l = client->next_landing("tool", 20000); l; l = client->next_landing("tool", 500))
			last = l;
		return last;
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
			int beside = x > test_pen::full_scale_x / 2 ? x - 40 : x + 40;
			std::optional<sway_bed::Landing> last = landing(pen, beside, x, y);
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
			std::optional<sway_bed::Landing> last = landing(pen, x + 40, x, y);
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

	// The compositor's outputs until the one of the name is where, and at
	// the scale, that the change put it; false when it never comes there.
	bool wait_output(const std::string &name, int x, int y, double scale)
	{
		for (int i = 0; i < 300; i++) {
			std::string error;
			if (interface->outputs(outputs, error)) {
				const CompositorOutput &o = output(name);
				if (o.rect.x == x && o.rect.y == y && std::fabs(o.scale - scale) < 0.01)
					return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return false;
	}

	// What the bridge says of the output once it follows it: "KWin output
	// Virtual-2 682.667x512+1920+0 (scale 1.5)".
	static std::string chosen(const char *compositor, const CompositorOutput &o)
	{
		char text[128];
		snprintf(text, sizeof text, "%s output %s %.10gx%.10g+%d+%d", compositor, o.name.c_str(),
			 std::round(o.width() * 1000) / 1000, std::round(o.height() * 1000) / 1000, o.rect.x, o.rect.y);
		std::string said = text;
		if (o.scale != 1) {
			snprintf(text, sizeof text, " (scale %g)", o.scale);
			said += text;
		}
		return said;
	}

	// Waits until the bridge, after from in its log, chose the output as it
	// is now and had the compositor map the tablet onto it.
	static bool bridge_follows(const bridge_test::BridgeProcess &bridge, size_t from, const std::string &chose,
				   const std::string &mapped)
	{
		for (int i = 0; i < 300; i++) {
			std::string log = bridge.log();
			size_t at = log.rfind("bridge: " + chose);
			if (at != std::string::npos && at >= from && log.find(mapped, at) != std::string::npos)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return false;
	}

	// Each raw position lands on the library's pixel of Xwayland's output
	// (library), surface-local on the compositor's output o: Xwayland's
	// pixel p at its scale s is the output's p / s up to (p + 1) / s, its
	// centre within the compositor's 1/256 px. Under KWin (rounds), where
	// the pixels are the output's own, the bridge keeps points in the near
	// half of the pixel, and a centre in the output's last half pixel
	// (of its whole pixels), which KWin gives to the next output, comes
	// just before it.
	void expect_pen_on_xwayland_pixels(kernel_hid::UhidDevice &pen, const CompositorOutput &o, const Rect &library,
					   const std::string &when, bool rounds)
	{
		ASSERT_FALSE(library.empty()) << when << ": Xwayland has no output " << o.name;
		double s = std::round(120.0 * library.height / o.height()) / 120;
		bool same = s == 1 && library.width == o.rect.width && library.height == o.rect.height &&
			    o.width() == o.rect.width && o.height() == o.rect.height;
		const std::pair<int, int> raws[] = {{0, 0},
						    {test_pen::full_scale_x / 2, test_pen::full_scale_y / 2},
						    {test_pen::full_scale_x, test_pen::full_scale_y},
						    {test_pen::full_scale_x / 4, test_pen::full_scale_y * 3 / 4}};
		for (auto [x, y] : raws) {
			int beside = x > test_pen::full_scale_x / 2 ? x - 40 : x + 40;
			std::optional<sway_bed::Landing> last = landing(pen, beside, x, y);
			std::string where = when + ", raw " + std::to_string(x) + "," + std::to_string(y);
			ASSERT_TRUE(last) << where << ": no motion\n"
					  << client->log();
			int px = std::min(bridge_test::library_x(x, library.x, library.width) - library.x, library.width - 1);
			int py = std::min(bridge_test::library_y(y, library.y, library.height) - library.y, library.height - 1);
			EXPECT_EQ(last->output, o.name) << where;
			// KWin finds the output by its whole pixels (819 of 819.2).
			auto expect_axis = [&](double seen, int pixel, double size, int pixels, const char *axis) {
				double centre = (pixel + 0.5) / s, edge = std::min(size, double(pixels)) - 0.5;
				if (same && rounds)
					EXPECT_EQ(int(std::floor(seen)), pixel) << where << ": " << axis << " " << seen;
				else if (rounds && centre >= edge) {
					EXPECT_LT(seen, edge) << where << ": " << axis;
					EXPECT_GT(seen, edge - 1.0 / 128) << where << ": " << axis;
				} else
					EXPECT_NEAR(seen, centre, 1.0 / 256) << where << ": " << axis << " of pixel " << pixel;
			};
			expect_axis(last->x, px, o.width(), o.rect.width, "x");
			expect_axis(last->y, py, o.height(), o.rect.height, "y");
		}
	}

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

// Xwayland's outputs, as the library finds them.
std::vector<XOutput> xwayland_outputs()
{
	XScreen x;
	return x.open("test") ? x.outputs() : std::vector<XOutput>{};
}

// KScreen's backend on the session bus, as a Plasma session starts it
// (the test's bus starts no services): kscreen-doctor asks it to lay
// KWin's outputs out as Plasma's display settings do.
class KscreenBackend {
public:
	KscreenBackend()
	{
		SpawnOptions options;
		options.settings = {{"KSCREEN_BACKEND", "KWayland"}, {"QT_QPA_PLATFORM", "wayland"}};
		options.stdout_path = options.stderr_path = "/tmp/desktop/kscreen-backend.log";
		process_ = std::make_unique<SpawnedProcess>(
			"/usr/lib/x86_64-linux-gnu/libexec/kf5/kscreen_backend_launcher", std::vector<std::string>{},
			options);
		up_ = run("gdbus wait --session --timeout 60 org.kde.KScreen");
	}
	~KscreenBackend()
	{
		process_->signal(SIGTERM);
		process_->wait(10000);
	}
	bool up() const { return up_; }

	bool apply(const std::string &settings) const
	{
		printf("kscreen-doctor %s\n", settings.c_str());
		return run("QT_QPA_PLATFORM=wayland timeout 60 kscreen-doctor " + settings +
			   " >>/tmp/desktop/kscreen.log 2>&1");
	}

private:
	std::unique_ptr<SpawnedProcess> process_;
	bool up_ = false;
};

std::string rect_text(const Rect &r)
{
	return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
	       std::to_string(r.y);
}

// Waits until Xwayland lays its output out as o, at its scale (of o's
// name, or at its place: mutter's are XWAYLAND0 and on), its width maybe
// rounded down to a multiple of 8; rect is that output's.
bool xwayland_follows(const CompositorOutput &o, double scale, Rect &rect)
{
	long x = std::lround(o.rect.x * scale), y = std::lround(o.rect.y * scale);
	long width = std::lround(o.width() * scale), height = std::lround(o.height() * scale);
	for (int i = 0; i < 300; i++) {
		for (const XOutput &x_output : xwayland_outputs()) {
			rect = x_output.rect;
			if (!x_output.connected || (x_output.name != o.name && (rect.x != x || rect.y != y)))
				continue;
			if (rect.x == x && rect.y == y && std::abs(rect.height - height) <= 1 && rect.width <= width + 1 &&
			    rect.width > width - 8)
				return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	run("xrandr >/tmp/desktop/xrandr.txt 2>&1");
	printf("Xwayland's outputs:\n%s", read_file("/tmp/desktop/xrandr.txt").c_str());
	return false;
}

// What the bridge says of the pen's output, the library's monitor
// Xwayland's at library: its rectangle where the two are not the same.
std::string chose_line(const std::string &chosen, const Rect &library, const CompositorOutput &o)
{
	bool same = library == o.rect && o.width() == o.rect.width && o.height() == o.rect.height;
	return chosen + ", the library's monitor" + (same ? "\n" : " in Xwayland's layout; the library's monitor " + rect_text(library));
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

// The bridge follows the pen's output as Plasma's display settings move
// and scale it: after each change every point lands on the library's
// pixel, at fractional scales too, where Xwayland rounds the output's
// width down to a multiple of 8 (683 to 680 at 1.5, 819 to 816 at 1.25)
// and KWin tells a size rounded (682.667 as 683).
TEST_F(KwinDesktop, BridgeFollowsThePensOutputMovedAndScaled)
{
	ASSERT_NO_FATAL_FAILURE(up(Kind::kwin, true));
	ASSERT_NO_FATAL_FAILURE(expect_two_outputs());
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({});
	ASSERT_TRUE(bridge_says(bridge, "KWin maps")) << bridge.log() << compositor->log();
	std::string log = bridge.log();
	std::string pens = log.find("onto output Virtual-2") != std::string::npos ? "Virtual-2" : "Virtual-1";
	std::string other = pens == "Virtual-2" ? "Virtual-1" : "Virtual-2";
	int pen_width = output(pens).rect.width, other_width = output(other).rect.width;
	int other_height = output(other).rect.height;
	std::string p = "output." + pens + ".", q = "output." + other + ".";
	KscreenBackend kscreen;
	ASSERT_TRUE(kscreen.up()) << read_file("/tmp/desktop/kscreen-backend.log");

	// Plasma's settings give Xwayland the largest scale of the outputs.
	struct Change {
		std::string what, settings;
		int x, y; // where the pen's output goes
		double scale, xwayland_scale;
	} changes[] = {
		{"below the other", p + "position.0," + std::to_string(other_height) + " " + q + "position.0,0", 0,
		 other_height, 1, 1},
		{"left of the other", p + "position.0,0 " + q + "position." + std::to_string(pen_width) + ",0", 0, 0, 1, 1},
		{"right of the other at 1.5",
		 q + "position.0,0 " + p + "position." + std::to_string(other_width) + ",0 " + p + "scale.1.5", other_width, 0,
		 1.5, 1.5},
		{"at 1.25", p + "scale.1.25", other_width, 0, 1.25, 1.25},
	};
	for (const Change &c : changes) {
		SCOPED_TRACE(pens + " " + c.what);
		printf("%s %s\n", pens.c_str(), c.what.c_str());
		size_t from = bridge.log().size();
		ASSERT_TRUE(kscreen.apply(c.settings)) << read_file("/tmp/desktop/kscreen.log");
		ASSERT_TRUE(wait_output(pens, c.x, c.y, c.scale)) << read_file("/tmp/desktop/kscreen.log");
		const CompositorOutput &o = output(pens);
		Rect library;
		ASSERT_TRUE(xwayland_follows(o, c.xwayland_scale, library)) << rect_text(library) << " for " << chosen("KWin", o);
		ASSERT_TRUE(bridge_follows(bridge, from, chose_line(chosen("KWin", o), library, o), "KWin maps"))
			<< chose_line(chosen("KWin", o), library, o) << "\n"
			<< bridge.log().substr(from);
		expect_pen_on_xwayland_pixels(pen, o, library, c.what, true);
	}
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

// KWin's Xwayland scale, as Plasma's display settings write it for a
// scaled output: Xwayland lists every output at twice its logical size
// (Virtual-2 at 2 is 512x384+1920+0, Xwayland's 1024x768+3840+0). The
// library's monitor is Xwayland's output of the same name, and every
// point lands on its pixel.
TEST_F(KwinDesktop, BridgeFindsTheLibrarysMonitorAtKwinsXwaylandScale)
{
	ASSERT_TRUE(run("mkdir -p /root/.config && printf '[Xwayland]\\nScale=2\\n' >/root/.config/kwinrc"));
	struct Unwritten {
		~Unwritten() { unlink("/root/.config/kwinrc"); }
	} unwritten;
	ASSERT_NO_FATAL_FAILURE(up(Kind::kwin, true));
	KscreenBackend kscreen;
	ASSERT_TRUE(kscreen.up()) << read_file("/tmp/desktop/kscreen-backend.log");
	ASSERT_TRUE(kscreen.apply("output.Virtual-2.scale.2")) << read_file("/tmp/desktop/kscreen.log");
	ASSERT_TRUE(wait_output("Virtual-2", 1920, 0, 2)) << read_file("/tmp/desktop/kscreen.log");
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	Rect library;
	ASSERT_TRUE(xwayland_follows(output("Virtual-2"), 2, library))
		<< rect_text(library) << "\n"
		<< compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({});
	ASSERT_TRUE(bridge_says(bridge, "KWin maps")) << bridge.log() << compositor->log();
	std::string pens = bridge.log().find("onto output Virtual-2") != std::string::npos ? "Virtual-2" : "Virtual-1";
	const CompositorOutput &o = output(pens);
	ASSERT_TRUE(xwayland_follows(o, 2, library)) << rect_text(library);
	EXPECT_NE(bridge.log().find(chose_line(chosen("KWin", o), library, o) + " is Xwayland's at its scale 2"),
		  std::string::npos)
		<< bridge.log();
	expect_pen_on_xwayland_pixels(pen, o, library, "at KWin's Xwayland scale 2", true);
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

// Lays mutter's monitors out as GNOME's display settings do: each
// "CONNECTOR:X:Y:SCALE", the first the primary.
bool mutter_monitors(const std::string &layout)
{
	printf("monitors.py %s\n", layout.c_str());
	return run("timeout 60 " + std::string(PENDISPLAY_MUTTER_MONITORS) + " " + layout +
		   " >>/tmp/desktop/monitors.log 2>&1");
}

// The bridge follows the pen's output as GNOME's display settings move and
// scale it: the pen on the library's pixel first, then after each change
// the bridge takes the output as it is now, Xwayland's at a fractional
// scale too (mutter's logical layout), where Xwayland rounds the output's
// width down to a multiple of 8 (820 to 816 at 1.2488), and mutter maps
// the tablet onto it. Where the points land after a change is not asked
// here: after ApplyMonitorsConfig this mutter at times gives no tablet
// event to any client for over a minute, one started anew included.
TEST_F(MutterDesktop, BridgeFollowsThePensOutputMovedAndScaled)
{
	ASSERT_TRUE(run("mkdir -p /etc/libwacom && cp " PENDISPLAY_LIBWACOM_FILE " /etc/libwacom/"));
	// Fractional scales come with mutter's logical layout.
	ASSERT_TRUE(run("gsettings set org.gnome.mutter experimental-features \"['scale-monitor-framebuffer']\""));
	struct Reset {
		~Reset() { run("gsettings reset org.gnome.mutter experimental-features"); }
	} reset;
	ASSERT_NO_FATAL_FAILURE(up(Kind::mutter, true));
	// mutter answers on D-Bus slowly while it starts Xwayland.
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	ASSERT_NO_FATAL_FAILURE(expect_two_outputs());
	setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
	bridge_test::BridgeProcess bridge({});
	ASSERT_TRUE(bridge_says(bridge, "mutter maps")) << bridge.log() << compositor->log();
	std::string pens = bridge.log().find("onto Virtual-2") != std::string::npos ? "Virtual-2" : "Virtual-1";
	std::string other = pens == "Virtual-2" ? "Virtual-1" : "Virtual-2";
	int pen_width = output(pens).rect.width, other_width = output(other).rect.width;
	int other_height = output(other).rect.height;
	warm_up([&] {
		pen.inject(test_pen::report(1000, 1000, 300));
		pen.inject(test_pen::report(1100, 1100, 300));
		pen.inject(test_pen::report(1100, 1100, 0));
	});
	Rect library;
	ASSERT_TRUE(xwayland_follows(output(pens), 1, library)) << rect_text(library);
	ASSERT_NO_FATAL_FAILURE(expect_pen_on_xwayland_pixels(pen, output(pens), library, "at the start", false));

	// The other output stays the primary: the library's monitor is the
	// first output that is not.
	struct Change {
		std::string what, layout;
		int x, y; // where the pen's output goes
		double scale;
	} changes[] = {
		{"below the other", other + ":0:0:1 " + pens + ":0:" + std::to_string(other_height) + ":1", 0, other_height,
		 1},
		{"left of the other", other + ":" + std::to_string(pen_width) + ":0:1 " + pens + ":0:0:1", 0, 0, 1},
		{"right of the other at 1.25", other + ":0:0:1 " + pens + ":" + std::to_string(other_width) + ":0:1.25",
		 other_width, 0, 1.25},
	};
	for (const Change &c : changes) {
		SCOPED_TRACE(pens + " " + c.what);
		printf("%s %s\n", pens.c_str(), c.what.c_str());
		size_t from = bridge.log().size();
		ASSERT_TRUE(mutter_monitors(c.layout)) << read_file("/tmp/desktop/monitors.log");
		ASSERT_TRUE(wait_output(pens, c.x, c.y, c.scale)) << read_file("/tmp/desktop/monitors.log");
		const CompositorOutput &o = output(pens);
		ASSERT_TRUE(xwayland_follows(o, 1, library)) << rect_text(library) << " for " << chosen("mutter", o);
		// mutter's own word on where it maps the tablet: the output of now.
		std::string mapped = "onto " + o.name + " " + rect_text(o.rect) + "\n";
		EXPECT_TRUE(bridge_follows(bridge, from, chose_line(chosen("mutter", o), library, o), mapped))
			<< chose_line(chosen("mutter", o), library, o) << "\n"
			<< bridge.log().substr(from);
	}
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

// The monitors on the two connectors as the test moves them: unplugged,
// and plugged with another monitor's EDID (a debugfs override), as a cable
// moved does. The boot forces both connectors on (video=...e: QEMU shows
// the second to no one), and a connector forced on takes the override's
// EDID. The kernel says nothing of a connector forced on or off, so
// a hotplug is told through udev: a uevent the test makes carries its
// words as SYNTH_ARG_, which a rule turns into the HOTPLUG=1 of the
// kernel's own that compositors look for. The boot's own EDIDs are back at
// the end, for the next test of the boot.
class Monitors {
public:
	Monitors()
	{
		run("mountpoint -q /sys/kernel/debug || mount -t debugfs none /sys/kernel/debug");
		run("mkdir -p /run/udev/rules.d && echo 'SUBSYSTEM==\"drm\", ENV{SYNTH_ARG_HOTPLUG}==\"1\", "
		    "ENV{HOTPLUG}=\"1\"' > /run/udev/rules.d/99-test-hotplug.rules && udevadm control --reload");
		boots_[0] = edid("Virtual-1");
		boots_[1] = edid("Virtual-2");
	}
	// The boot's monitors plugged back as they were; the kernel's own
	// reset of the override would leave the connectors without an EDID.
	~Monitors()
	{
		for (const char *c : {"Virtual-1", "Virtual-2"})
			if (changed_[c[8] - '1']) {
				unplug(c);
				plug(c, boots_[c[8] - '1']);
			}
	}
	// The monitor's EDID on a connector, as the kernel has it now.
	static std::string edid(const char *connector)
	{
		return read_file(std::string("/sys/class/drm/card0-") + connector + "/edid");
	}
	bool unplug(const char *connector)
	{
		changed_[connector[8] - '1'] = true;
		return run(std::string("echo off > ") + status(connector)) && hotplug();
	}
	bool plug(const char *connector, const std::string &bytes)
	{
		write_file(debugfs(connector), bytes);
		return read_file(debugfs(connector)) == bytes && run(std::string("echo on > ") + status(connector)) &&
		       hotplug();
	}

private:
	static std::string status(const char *connector)
	{
		return std::string("/sys/class/drm/card0-") + connector + "/status";
	}
	static std::string debugfs(const char *connector)
	{
		return std::string("/sys/kernel/debug/dri/0/") + connector + "/edid_override";
	}
	static bool hotplug()
	{
		return run("echo 'change 00000000-0000-0000-0000-000000000000 HOTPLUG=1' > /sys/class/drm/card0/uevent");
	}
	bool changed_[2] = {false, false};
	std::string boots_[2];
};

// Waits until the compositor lists the output, or no longer does.
bool compositor_lists(::Compositor &compositor, const std::string &name, bool listed)
{
	for (int i = 0; i < 300; i++) {
		std::vector<CompositorOutput> outputs;
		std::string error;
		if (compositor.outputs(outputs, error)) {
			bool there = std::any_of(outputs.begin(), outputs.end(),
						 [&](const CompositorOutput &o) { return o.name == name; });
			if (there == listed)
				return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
	}
	return false;
}

// The profiles' folder in a configuration of the test's own; empty when it
// cannot be made.
std::string profile_folder(const TempDir &config)
{
	setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
	std::string folder = config.path() + "/pendisplay";
	return mkdir(folder.c_str(), 0700) == 0 ? folder : "";
}

// config list of an output's profile once it says this; the last answer
// when it never does.
ProcessRun profile_of(const char *output, const std::string &text)
{
	ProcessRun r;
	for (int i = 0; i < 60; i++) {
		r = run_process(PENDISPLAY_TOOL, {"config", "list", "--output", output});
		if (r.out.find(text) != std::string::npos)
			return r;
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
	}
	return r;
}

// The profile follows the monitor under the compositor: its words for the
// monitor name the file that X's EDID names, config set takes the
// connector's file over (a pen attached), config list only reads it; the
// monitor on Virtual-1 plugged into Virtual-2 too, the two alike, the
// connector names each file; then Virtual-2's monitor plugged into
// Virtual-1 (the cables swapped), each profile is found on the other
// connector.
// The monitor's identity from the compositor's words for it.
MonitorIdentity told(::Compositor &compositor, const std::string &name)
{
	std::vector<CompositorOutput> outputs;
	std::string error;
	compositor.outputs(outputs, error);
	for (const CompositorOutput &o : outputs)
		if (o.name == name)
			return compositor_identity(o.vendor, o.product, o.serial);
	return {};
}

// maker_as_x: whether the compositor writes the maker as X's EDID gives it
// (mutter), or another way (wlroots: "Unknown" for the kernel's LNX).
void expect_profile_follows_monitor(::Compositor &compositor, const std::string &folder, bool maker_as_x,
				    const std::function<std::string()> &compositor_log)
{
	Monitors monitors;
	const std::string edid1 = Monitors::edid("Virtual-1"), edid2 = Monitors::edid("Virtual-2");
	MonitorIdentity x1, x2;
	ASSERT_TRUE(decode_edid(reinterpret_cast<const uint8_t *>(edid1.data()), edid1.size(), x1));
	ASSERT_TRUE(decode_edid(reinterpret_cast<const uint8_t *>(edid2.data()), edid2.size(), x2));
	MonitorIdentity id1 = told(compositor, "Virtual-1"), id2 = told(compositor, "Virtual-2");
	ASSERT_NE(id1, id2);
	for (auto [x, id] : {std::pair{x1, id1}, std::pair{x2, id2}}) {
		EXPECT_EQ(id.product, x.product);
		EXPECT_EQ(id.serial, x.serial);
		if (maker_as_x) {
			EXPECT_EQ(id.vendor, x.vendor);
		}
	}
	const std::string file1 = folder + "/" + profile::monitor_file_name(vendor, product, id1);
	const std::string file2 = folder + "/" + profile::monitor_file_name(vendor, product, id2);
	const std::string old1 = folder + "/2f52:6621@Virtual-1.conf", old2 = folder + "/2f52:6621@Virtual-2.conf";
	write_file(old1, "rotation = right\n");
	write_file(old2, "rotation = left\n");

	ProcessRun list = profile_of("Virtual-1", "monitor: " + identity_words(id1) + " on Virtual-1\n");
	EXPECT_NE(list.out.find("profile: " + old1 + "\nmonitor: " + identity_words(id1) + " on Virtual-1\n"),
		  std::string::npos)
		<< list.out << list.err << compositor_log();
	EXPECT_NE(list.err.find("config: profile " + old1 + " is taken over as " + file1), std::string::npos) << list.err;
	ProcessRun set = run_process(PENDISPLAY_TOOL, {"config", "set", "tip-threshold", "40", "--output", "Virtual-1"});
	ASSERT_EQ(set.status, 0) << set.err;
	EXPECT_NE(set.err.find("config: profile " + file1 + " taken over from " + old1), std::string::npos) << set.err;
	EXPECT_EQ(read_file(file1), "rotation = right\ntip-threshold = 40\n");
	EXPECT_NE(access(old1.c_str(), F_OK), 0);

	// Virtual-1's monitor on Virtual-2 as well: two alike.
	ASSERT_TRUE(monitors.unplug("Virtual-2"));
	ASSERT_TRUE(compositor_lists(compositor, "Virtual-2", false)) << compositor_log();
	ASSERT_TRUE(monitors.plug("Virtual-2", edid1));
	ASSERT_TRUE(compositor_lists(compositor, "Virtual-2", true)) << compositor_log();
	const std::string alike = "monitor: Virtual-2 (the monitor on Virtual-1 has the same identity)\n";
	ProcessRun two = profile_of("Virtual-2", alike);
	EXPECT_NE(two.out.find("profile: " + old2 + "\n" + alike), std::string::npos)
		<< two.out << two.err << compositor_log();
	EXPECT_NE(two.out.find("rotation = left\n"), std::string::npos) << two.out;

	// Virtual-2's monitor on Virtual-1: the cables swapped.
	ASSERT_TRUE(monitors.unplug("Virtual-1"));
	ASSERT_TRUE(compositor_lists(compositor, "Virtual-1", false)) << compositor_log();
	ASSERT_TRUE(monitors.plug("Virtual-1", edid2));
	ASSERT_TRUE(compositor_lists(compositor, "Virtual-1", true)) << compositor_log();
	ProcessRun moved1 = profile_of("Virtual-1", "monitor: " + identity_words(id2) + " on Virtual-1\n");
	EXPECT_NE(moved1.out.find("monitor: " + identity_words(id2) + " on Virtual-1\n"), std::string::npos)
		<< moved1.out << moved1.err << compositor_log();
	// Its connector's file stays Virtual-2's, where a monitor of its own is.
	EXPECT_NE(moved1.out.find("profile: " + file2 + " (no file yet)\n"), std::string::npos) << moved1.out;
	ProcessRun moved2 = profile_of("Virtual-2", "monitor: " + identity_words(id1) + " on Virtual-2\n");
	EXPECT_NE(moved2.out.find("profile: " + file1 + "\nmonitor: " + identity_words(id1) + " on Virtual-2\n"),
		  std::string::npos)
		<< moved2.out << moved2.err;
	EXPECT_NE(moved2.out.find("rotation = right\n"), std::string::npos) << moved2.out;
	EXPECT_NE(moved2.out.find("tip-threshold = 40\n"), std::string::npos) << moved2.out;
}

// Under mutter, and the bridge takes the connector's file over as well.
// Last of mutter's: it moves the monitors.
TEST_F(MutterDesktop, TheProfileFollowsTheMonitorAcrossConnectors)
{
	ASSERT_NO_FATAL_FAILURE(up(Kind::mutter, true));
	ASSERT_TRUE(use_xwayland()) << compositor->log();
	setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
	TempDir config;
	const std::string folder = profile_folder(config);
	ASSERT_FALSE(folder.empty());
	kernel_hid::Bed bed;
	bed.hidraw(test_pen::vendor, test_pen::product);
	std::string error;
	ASSERT_TRUE(interface->outputs(outputs, error)) << error;
	MonitorIdentity id2 = compositor_identity(output("Virtual-2").vendor, output("Virtual-2").product,
						  output("Virtual-2").serial);
	const std::string file2 = folder + "/" + profile::monitor_file_name(vendor, product, id2);
	write_file(folder + "/2f52:6621@Virtual-2.conf", "rotation = inverted\n");
	{
		bridge_test::BridgeProcess bridge({"--output", "Virtual-2"});
		EXPECT_TRUE(bridge.says("bridge: profile " + file2 + " taken over from " + folder +
						"/2f52:6621@Virtual-2.conf",
					60000))
			<< bridge.log();
		EXPECT_TRUE(bridge.says("bridge: profile " + file2 + ": applied rotation", 30000)) << bridge.log();
	}
	EXPECT_EQ(read_file(file2), "rotation = inverted\n");
	unlink(file2.c_str());
	expect_profile_follows_monitor(*interface, folder, true, [&] { return compositor->log(); });
}

// sway on the guest's DRM device, its outputs' make, model and serial from
// the monitors' EDIDs (wlroots writes the maker's name for the id).
TEST(SwayDesktop, TheProfileFollowsTheMonitorAcrossConnectors)
{
	desktop_bed::Session session;
	ASSERT_TRUE(session.up()) << session.log();
	sway_bed::Sway sway("xwayland disable\n", sway_bed::Seat::drm);
	ASSERT_TRUE(sway.up(90000)) << sway.log();
	for (const auto &[name, value] : sway.login_environment())
		setenv(name.c_str(), value.c_str(), 1);
	unsetenv("DISPLAY");
	TempDir config;
	const std::string folder = profile_folder(config);
	ASSERT_FALSE(folder.empty());
	kernel_hid::Bed bed;
	bed.hidraw(test_pen::vendor, test_pen::product);
	std::unique_ptr<::Compositor> interface = make_sway_compositor();
	ASSERT_TRUE(compositor_lists(*interface, "Virtual-2", true)) << sway.log();
	expect_profile_follows_monitor(*interface, folder, false, [&] { return sway.log(); });
}

// KWin's words for the monitors name the files X's EDID names: the maker
// (its name taken back to the id), the model and the serial (which KWin
// writes after the model).
TEST_F(KwinDesktop, NamesTheProfileForTheMonitor)
{
	ASSERT_NO_FATAL_FAILURE(up(Kind::kwin));
	setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
	TempDir config;
	const std::string folder = profile_folder(config);
	ASSERT_FALSE(folder.empty());
	for (const char *name : {"Virtual-1", "Virtual-2"}) {
		const std::string edid = Monitors::edid(name);
		MonitorIdentity x;
		ASSERT_TRUE(decode_edid(reinterpret_cast<const uint8_t *>(edid.data()), edid.size(), x)) << name;
		MonitorIdentity id = told(*interface, name);
		EXPECT_EQ(id, x) << name;
		ProcessRun list = profile_of(name, "monitor: " + identity_words(id) + " on " + name + "\n");
		EXPECT_NE(list.out.find("profile: " + folder + "/" + profile::monitor_file_name(vendor, product, id) +
					" (no file yet)\nmonitor: " + identity_words(id) + " on " + name + "\n"),
			  std::string::npos)
			<< list.out << list.err << compositor->log();
	}
}

} // namespace
