// pendisplay-tool calibrate on Xorg with the dummy driver: replayed taps a known distortion off, the saved correction, Esc.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstring>

#include "outputs/point_map.h"
#include "calibration/targets.h"
#include "dummy_x.h"
#include "output_capture.h"
#include "profile/profile.h"
#include "recording.h"
#include "test_pen.h"
#include "tool_run.h"

using calibration::Position;

namespace {

// The pen's monitor: DUMMY1 beside the primary DUMMY0, which the library takes.
const int monitor_left = 1920, width = 1920, height = 1080;

void place_pen_monitor(const DummyX &x)
{
	ASSERT_TRUE(x.place(1, "1920x1080", monitor_left, 0));
}

// The raw value the library truncates onto pixel p of an axis.
uint16_t raw_for(int pixel, int pixels, int full_scale)
{
	long raw = (long(pixel) * full_scale + pixels - 1) / pixels;
	while (raw * pixels / full_scale < pixel)
		raw++;
	return uint16_t(raw);
}

struct Landing {
	int x, y;
};

// The pixel the pen reports for target i when the panel is off by d.
Landing landing(const profile::Affine &d, int i)
{
	Position centre = {calibration::position_of_pixel(calibration::target_pixel(calibration::targets[i].x, width), width),
			   calibration::position_of_pixel(calibration::target_pixel(calibration::targets[i].y, height), height)};
	Position off = calibration::apply(d, centre);
	return {int(std::floor(off.x * width)), int(std::floor(off.y * height))};
}

// The pixel the pen reports for target i on a panel that is right but for
// the parallax (in pixels each way) and turned so: the bridge, with no
// calibration, turns that pixel onto the target's, the parallax beside it.
Landing turned_landing(profile::Rotation r, double parallax, int i)
{
	Position shown = {calibration::position_of_pixel(calibration::target_pixel(calibration::targets[i].x, width), width) + parallax / width,
			  calibration::position_of_pixel(calibration::target_pixel(calibration::targets[i].y, height), height) + parallax / height};
	// Turned back: left shows (x, y) at (1 - y, x).
	Position panel = shown;
	if (r == profile::Rotation::left)
		panel = {shown.y, 1 - shown.x};
	else if (r == profile::Rotation::inverted)
		panel = {1 - shown.x, 1 - shown.y};
	else if (r == profile::Rotation::right)
		panel = {1 - shown.y, shown.x};
	return {int(std::floor(panel.x * width)), int(std::floor(panel.y * height))};
}

// Taps, each a few samples about its spot and the pen lifted.
std::string taps_recording(const std::vector<Landing> &spots)
{
	std::vector<recording::RecordedReport> reports;
	double ms = 0;
	const int jitter[][2] = {{0, 0}, {1, -1}, {-1, 1}, {0, 0}, {1, 1}, {-1, -1}, {0, 0}};
	for (Landing at : spots) {
		for (auto j : jitter) {
			reports.push_back({ms, test_pen::report(raw_for(at.x + j[0], width, test_pen::full_scale_x),
								raw_for(at.y + j[1], height, test_pen::full_scale_y), 700)});
			ms += 8;
		}
		reports.push_back({ms, test_pen::report(raw_for(at.x, width, test_pen::full_scale_x),
							raw_for(at.y, height, test_pen::full_scale_y), 0)});
		ms += 150;
	}
	return recording::format_recording(reports);
}

// The calibrate window among the X server's top-level windows.
Window find_window(Display *d)
{
	Window root, parent, *children = nullptr;
	unsigned n = 0;
	Window found = 0;
	if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
		return 0;
	for (unsigned i = 0; i < n && !found; i++) {
		char *name = nullptr;
		if (XFetchName(d, children[i], &name) && name && strcmp(name, "pendisplay-tool calibrate") == 0)
			found = children[i];
		if (name)
			XFree(name);
	}
	if (children)
		XFree(children);
	return found;
}

// What a user does to leave: the Esc key, or the window closed as a
// window manager closes it.
void press_escape(Display *d, Window w)
{
	XKeyEvent e = {};
	e.display = d;
	e.window = w;
	e.root = DefaultRootWindow(d);
	e.same_screen = True;
	e.keycode = XKeysymToKeycode(d, XK_Escape);
	for (int type : {KeyPress, KeyRelease}) {
		e.type = type;
		XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent *>(&e));
	}
	XFlush(d);
}

void close_window(Display *d, Window w)
{
	XEvent e = {};
	e.xclient.type = ClientMessage;
	e.xclient.window = w;
	e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
	e.xclient.format = 32;
	e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
	e.xclient.data.l[1] = CurrentTime;
	XSendEvent(d, w, False, NoEventMask, &e);
	XFlush(d);
}

const profile::Affine panel_off = {1.01, 0.01, 0.004, -0.005, 0.99, -0.006};

Settings run_settings(const std::string &recording, const std::string &config)
{
	// The window needs neither GL nor a session bus. Qt's session-bus
	// thread, with Debian's GLib under ThreadSanitizer, can deadlock the
	// sanitizer's own race report at the window's end.
	return {{"PENDISPLAY_VIRTUAL_REPLAY", recording},
		{"PENDISPLAY_VIRTUAL_DELAY_MS", "300"},
		{"XDG_CONFIG_HOME", config},
		{"QT_XCB_GL_INTEGRATION", "none"},
		{"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

std::string profile_path(const std::string &config)
{
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	return profile::path_for(test_pen::vendor, test_pen::product, "DUMMY1");
}

// Writes the taps the pen replays into the folder, and the profile the
// window finds there; path is the profile's.
testing::AssertionResult prepare(const std::string &dir, const std::vector<Landing> &taps,
				 const profile::Profile &before, std::string &path)
{
	write_file(dir + "/taps.rec", taps_recording(taps));
	path = profile_path(dir);
	std::string error;
	if (!profile::save(path, before, error))
		return testing::AssertionFailure() << error;
	return testing::AssertionSuccess();
}

// The calibrate window, the pen replaying the folder's taps.
ToolProcess calibrate(const std::string &dir)
{
	return ToolProcess({"calibrate"}, run_settings(dir + "/taps.rec", dir));
}

// A run the user leaves midway: the taps the pen gives, the profile before
// it, what the window says last before the user leaves, and how.
struct Leaving {
	const char *name;
	std::vector<Landing> taps;
	profile::Profile before;
	const char *awaited;
	void (*leave)(Display *, Window);
};

// What a run left midway said, and its profile's path.
struct Left {
	ProcessRun run;
	std::string path;
};

// Runs the window as the row says and leaves it: it exits with 5 and keeps
// the profile byte for byte.
Left leave_midway(const DummyX &x, const Leaving &row)
{
	TempDir dir;
	Left left;
	EXPECT_TRUE(prepare(dir.path(), row.taps, row.before, left.path)) << row.name;
	std::string bytes = read_file(left.path);
	ToolProcess p = calibrate(dir.path());
	if (!p.wait_for_out(row.awaited, 30000)) {
		ADD_FAILURE() << row.name << ": never said '" << row.awaited << "'\n"
			      << p.out() << p.err();
		return {p.finish(0), left.path};
	}
	Display *d = XOpenDisplay(x.display().c_str());
	EXPECT_NE(d, nullptr) << row.name;
	Window w = d ? find_window(d) : 0;
	EXPECT_NE(w, 0u) << row.name;
	if (w)
		row.leave(d, w);
	if (d)
		XCloseDisplay(d);
	left.run = p.finish(30000);
	EXPECT_EQ(left.run.status, 5) << row.name << ": " << left.run.out << left.run.err;
	EXPECT_NE(left.run.out.find("left without saving"), std::string::npos) << row.name << ": " << left.run.out;
	EXPECT_EQ(read_file(left.path), bytes) << row.name;
	return left;
}

} // namespace

TEST(CalibrateWindow, SavedCorrectionUndoesTheDistortionOfTheTaps)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	place_pen_monitor(x);
	// A panel a little larger than the digitizer thinks and one a little
	// smaller: the bridge rounds down, so a correction fitted in other
	// terms than the bridge's lands a pixel short on one of them.
	const struct {
		const char *name;
		profile::Affine distortion;
	} cases[] = {
		{"larger, shifted and sheared", panel_off},
		{"smaller", {0.985, -0.006, 0.01, 0.004, 0.985, 0.012}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		std::vector<Landing> spots;
		for (int i = 0; i < calibration::target_count; i++)
			spots.push_back(landing(c.distortion, i));
		spots.push_back({width / 2, height / 2}); // the tap that closes the window
		// A profile with other keys and the user's comments, which the
		// save must keep as they are.
		profile::Profile before;
		before.curve = {0.2, 0.1, 0.8, 0.7};
		std::string path;
		ASSERT_TRUE(prepare(dir.path(), spots, before, path));
		// A key given twice and one unknown: warnings, which lock nothing.
		const std::string written = "# my pen\n\npressure-curve = 0 0 1 1\npressure-curve = 0.2 0.1 0.8 0.7   # soft\n"
					    "colour = blue\n";
		write_file(path, written);

		ProcessRun r = calibrate(dir.path()).finish(60000);
		ASSERT_EQ(r.status, 0) << r.out << r.err;
		EXPECT_NE(r.out.find("calibration saved in " + path + "\n"), std::string::npos) << r.out;
		for (int i = 1; i <= calibration::target_count; i++)
			EXPECT_NE(r.out.find("target " + std::to_string(i) + " of 5 at "), std::string::npos) << r.out;

		std::vector<profile::Problem> problems;
		profile::Profile after = profile::load(path, problems);
		EXPECT_EQ(problems.size(), 2u);
		EXPECT_EQ(after.curve, before.curve);
		EXPECT_NE(after.calibration, profile::Affine{});
		std::string calibration;
		profile::get(after, "calibration", calibration);
		EXPECT_EQ(read_file(path), written + "calibration = " + calibration + "\n");
		// The bridge, given the saved profile, puts each tap on its target's
		// pixel: the correction undoes the distortion.
		const Rect monitor = {monitor_left, 0, width, height};
		const OutputMap output(monitor, monitor, OutputRotation::normal);
		for (int i = 0; i < calibration::target_count; i++) {
			int x = 0, y = 0;
			map_point(output, {after.calibration, after.rotation}, monitor_left + spots[i].x, spots[i].y, x, y);
			int dx = x - monitor_left - calibration::target_pixel(calibration::targets[i].x, width);
			int dy = y - calibration::target_pixel(calibration::targets[i].y, height);
			EXPECT_LE(std::hypot(dx, dy), 1.0) << "target " << i + 1 << " " << dx << " " << dy;
			// The window says the same of the whole pixels it took.
			std::string said = "target " + std::to_string(i + 1) + " residual ";
			size_t at = r.out.find(said);
			ASSERT_NE(at, std::string::npos) << r.out;
			EXPECT_LE(std::stod(r.out.substr(at + said.size())), 1.0) << r.out;
		}
	}
}

// The profile's rotation turns the pen after the calibration: the taps a
// right panel turned so gives are fitted in those terms, so the correction
// takes only the parallax away (never the turn, which the bridge would then
// make twice), and a perfect pen saves the identity itself.
TEST(CalibrateWindow, ATurnedPanelIsCalibratedInTheBridgesTerms)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	place_pen_monitor(x);
	const struct {
		profile::Rotation rotation;
		double parallax; // pixels each way
		bool identity;   // the correction saved is exactly 1 0 0 0 1 0
	} rows[] = {
		{profile::Rotation::normal, 0, true},
		{profile::Rotation::inverted, 0, true},
		{profile::Rotation::normal, 3, false},
		{profile::Rotation::left, 3, false},
		{profile::Rotation::inverted, 3, false},
		{profile::Rotation::right, 3, false},
	};
	const char *names[] = {"normal", "left", "inverted", "right"};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string("rotation ") + names[int(row.rotation)] + ", parallax " + std::to_string(row.parallax));
		TempDir dir;
		std::vector<Landing> spots;
		for (int i = 0; i < calibration::target_count; i++)
			spots.push_back(turned_landing(row.rotation, row.parallax, i));
		spots.push_back({width / 2, height / 2}); // the tap that closes the window
		profile::Profile before;
		before.rotation = row.rotation;
		std::string path;
		ASSERT_TRUE(prepare(dir.path(), spots, before, path));

		ProcessRun r = calibrate(dir.path()).finish(60000);
		if (r.status != 0) {
			ADD_FAILURE() << "exit " << r.status << "\n"
				      << r.out << r.err;
			continue;
		}
		std::vector<profile::Problem> problems;
		profile::Profile after = profile::load(path, problems);
		EXPECT_TRUE(problems.empty());
		EXPECT_EQ(after.rotation, row.rotation);
		const profile::Affine &c = after.calibration;
		if (row.identity) {
			EXPECT_EQ(c, profile::Affine{}) << c.a << " " << c.b << " " << c.c << " " << c.d << " " << c.e << " " << c.f;
		}
		// The bridge, given the saved profile, puts each tap on its target's pixel.
		const Rect monitor = {monitor_left, 0, width, height};
		const OutputMap output(monitor, monitor, OutputRotation::normal);
		for (int i = 0; i < calibration::target_count; i++) {
			int px = 0, py = 0;
			map_point(output, {after.calibration, after.rotation}, monitor_left + spots[i].x, spots[i].y, px, py);
			int dx = px - monitor_left - calibration::target_pixel(calibration::targets[i].x, width);
			int dy = py - calibration::target_pixel(calibration::targets[i].y, height);
			EXPECT_LE(std::abs(dx), 1) << "target " << i + 1 << " " << dx << " " << dy;
			EXPECT_LE(std::abs(dy), 1) << "target " << i + 1 << " " << dx << " " << dy;
		}
	}
}

TEST(CalibrateWindow, LeavingKeepsTheProfileByteForByte)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	place_pen_monitor(x);
	// Two targets tapped, then the user leaves on the third.
	profile::Profile before;
	before.calibration = {1.002, 0, -0.001, 0, 0.998, 0.002};
	before.curve = {0.3, 0, 0.7, 1};
	const std::vector<Landing> two_taps = {landing(panel_off, 0), landing(panel_off, 1)};
	const Leaving rows[] = {
		{"Esc", two_taps, before, "target 3 of 5 at ", press_escape},
		{"the window closed", two_taps, before, "target 3 of 5 at ", close_window},
	};
	for (const Leaving &row : rows)
		leave_midway(x, row);
}

TEST(CalibrateWindow, TargetsGoOntoTheOutputTheProfileNames)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	place_pen_monitor(x);
	ASSERT_TRUE(x.place(2, "1280x1024", 3840, 0));
	profile::Profile before;
	before.output = "DUMMY2";

	// The bridge maps the pen onto DUMMY2, so the first target is a tenth
	// into DUMMY2; the file is still the one of the library's output.
	Left left = leave_midway(x, {"Esc on the second target", {landing(panel_off, 0)}, before, "target 2 of 5 at ", press_escape});
	EXPECT_NE(left.run.out.find("target 1 of 5 at 3968 102\n"), std::string::npos) << left.run.out;
	EXPECT_NE(left.run.out.find("the profile is " + left.path), std::string::npos) << left.run.out;
}
