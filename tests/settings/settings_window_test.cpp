// pendisplay-settings' window on Xorg with the dummy driver: its widgets, a curve dragged, Reset, the pen drawing, a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdlib>

#include "curve_graph.h"
#include "dummy_x.h"
#include "output_capture.h"
#include "pen_feed.h"
#include "profile/profile_file.h"
#include "profile/profile.h"
#include "requirement.h"
#include "settings_window.h"
#include "settle.h"
#include "test_canvas.h"
#include "test_pen.h"
#include "virtual_digitizer.h"

namespace {

// The pen's monitor: DUMMY1 beside the primary DUMMY0.
const int monitor_left = 1920, width = 1920, height = 1080;

uint16_t raw_for(int pixel, int pixels, int full_scale)
{
	long raw = (long(pixel) * full_scale + pixels - 1) / pixels;
	return uint16_t(raw);
}

test_pen::Bytes report_at(QPoint desktop, int pressure)
{
	return test_pen::report(raw_for(desktop.x() - monitor_left, width, test_pen::full_scale_x),
				raw_for(desktop.y(), height, test_pen::full_scale_y), uint16_t(pressure));
}

// How many pixels of rect in the image are near colour c.
int pixels_near(const QImage &image, const QRect &rect, QColor c, int tolerance = 40)
{
	int n = 0;
	for (int y = rect.top(); y <= rect.bottom(); y++)
		for (int x = rect.left(); x <= rect.right(); x++) {
			QColor p = image.pixelColor(x, y);
			if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= tolerance)
				n++;
		}
	return n;
}

} // namespace

TEST(SettingsWindow, DrivenAsAUserDrivesIt)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	ASSERT_TRUE(x.place(1, "1920x1080", monitor_left, 0));
	TempDir config;
	setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);

	PenIds ids;
	ASSERT_TRUE(attach_pen(ids));
	EXPECT_EQ(ids.pressure_max, 2047);
	std::string path = profile::pen_file(ids, "settings test");
	EXPECT_EQ(path, profile::path_for(test_pen::vendor, test_pen::product, "DUMMY1"));
	// The user's own lines, which every change keeps.
	std::string error;
	ASSERT_TRUE(profile::make_folders(path.substr(0, path.rfind('/')), error)) << error;
	write_file(path, "# my pen\n\nrotation = normal   # upright\n");
	// doctor, run by the window, finds the same pen through the preloaded
	// digitizer.
	setenv("LD_PRELOAD", PENDISPLAY_VIRTUAL_LIBRARY, 1);
	setenv("PENDISPLAY_VIRTUAL_NODE", "3", 1);

	// The window needs neither GL nor a session bus, and Qt's probe of
	// each (mesa's GLX, libdbus) leaves allocations at exit that the
	// sanitizer builds' leak check reports as this test's.
	setenv("QT_XCB_GL_INTEGRATION", "none", 1);
	setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
	int argc = 1;
	char name[] = "pendisplay-settings";
	char *argv[] = {name, nullptr};
	QApplication app(argc, argv);
	SettingsWindow w({path, PENDISPLAY_TOOL, ids.pressure_max,
			  profile::monitor_words(profile::find_pen_profile(ids, "settings test"))});
	// One line says which file, for which monitor.
	EXPECT_TRUE(w.profile_note()->text().startsWith(QString::fromStdString("Profile: " + path + " (for DUMMY1 (no EDID))")))
		<< w.profile_note()->text().toStdString();
	feed_window(&w);
	w.resize(900, 720);
	w.move(monitor_left + 40, 40); // on the pen's monitor, so its points land on the canvas
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

	// The widgets are there, the status in words once doctor has answered.
	ASSERT_NE(w.curve_graph(), nullptr);
	ASSERT_NE(w.canvas(), nullptr);
	EXPECT_TRUE(w.pressure_bar()->isVisible());
	EXPECT_GE(w.output_chooser()->findData(QString("DUMMY1")), 0);
	EXPECT_EQ(w.rotation_chooser()->count(), 4);
	ASSERT_TRUE(settle([&] { return w.status()->text().contains("attached at"); })) << w.status()->text().toStdString();
	EXPECT_TRUE(w.status()->text().contains("maps onto DUMMY1")) << w.status()->text().toStdString();

	// A control point dragged: the file the bridge reads has the new curve.
	CurveGraph *graph = w.curve_graph();
	QPoint from = graph->handle(0);
	QPoint to = from + QPoint(graph->width() / 4, -graph->height() / 3);
	QTest::mousePress(graph, Qt::LeftButton, {}, from);
	QTest::mouseMove(graph, (from + to) / 2);
	QTest::mouseMove(graph, to);
	QTest::mouseRelease(graph, Qt::LeftButton, {}, to);
	std::vector<profile::Problem> problems;
	profile::Profile saved = profile::load(path, problems);
	EXPECT_TRUE(problems.empty());
	EXPECT_NE(saved.curve, profile::Curve());
	EXPECT_EQ(saved.curve, graph->curve());
	EXPECT_GT(saved.curve.x1, 0.15);
	EXPECT_GT(saved.curve.y1, 0.2);
	EXPECT_EQ(saved.curve.x2, 1);

	// The rotation chooser writes its key.
	w.rotation_chooser()->setCurrentIndex(1);
	emit w.rotation_chooser()->activated(1);
	EXPECT_EQ(profile::load(path, problems).rotation, profile::Rotation::left);
	std::string curve;
	profile::get(saved, "pressure-curve", curve);
	EXPECT_EQ(read_file(path), "# my pen\n\nrotation = left   # upright\npressure-curve = " + curve + "\n");

	// The pen on the canvas: a stroke with the pressure rising, the bar
	// following it.
	TestCanvas *canvas = w.canvas();
	QPoint start = canvas->mapToGlobal(QPoint(canvas->width() / 5, canvas->height() / 2));
	for (int i = 0; i <= 40; i++)
		pen.inject(report_at(start + QPoint(i * canvas->width() / 70, int(30 * std::sin(i / 5.0))), 200 + i * 45));
	ASSERT_TRUE(settle([&] { return canvas->strokes() == 1 && w.pressure_bar()->value() > 700; }))
		<< canvas->strokes() << " " << w.pressure_bar()->value();
	pen.inject(report_at(start, 0));
	ASSERT_TRUE(settle([&] { return w.pressure_bar()->value() == 0; }));

	// The picture the README shows.
	QImage shot = w.grab().toImage();
	ASSERT_FALSE(shot.isNull());
	ASSERT_TRUE(shot.save(PENDISPLAY_SCREENSHOT)) << PENDISPLAY_SCREENSHOT;
	QRect canvas_at(canvas->mapTo(&w, QPoint(0, 0)), canvas->size());
	QRect graph_at(graph->mapTo(&w, QPoint(0, 0)), graph->size());
	canvas_at = QRect(canvas_at.topLeft() * shot.devicePixelRatio(), canvas_at.size() * shot.devicePixelRatio());
	graph_at = QRect(graph_at.topLeft() * shot.devicePixelRatio(), graph_at.size() * shot.devicePixelRatio());
	EXPECT_GT(canvas_at.top(), graph_at.bottom()) << "the canvas below the graph";
	int canvas_pixels = canvas_at.width() * canvas_at.height();
	EXPECT_GT(pixels_near(shot, canvas_at, Qt::white), canvas_pixels / 2) << "a white canvas";
	EXPECT_GT(pixels_near(shot, canvas_at, Qt::black), 300) << "with the stroke on it";
	QColor curve_colour = graph->palette().highlight().color();
	EXPECT_GT(pixels_near(shot, graph_at, curve_colour), 200) << "the curve drawn in the graph";
	EXPECT_EQ(pixels_near(shot, canvas_at, curve_colour, 10), 0) << "and not on the canvas";
	QRect whole = shot.rect();
	EXPECT_LT(pixels_near(shot, whole, shot.pixelColor(whole.center()), 0), whole.width() * whole.height() * 9 / 10)
		<< "not one colour";

	// Reset: the defaults in the file and in the window.
	QPushButton *reset = nullptr;
	for (QPushButton *b : w.findChildren<QPushButton *>())
		if (b->text() == "Reset")
			reset = b;
	ASSERT_NE(reset, nullptr);
	QTest::mouseClick(reset, Qt::LeftButton);
	EXPECT_EQ(profile::load(path, problems), profile::Profile());
	EXPECT_EQ(read_file(path), "# my pen\n\n") << "the keys' lines go, the user's comments stay";
	EXPECT_EQ(graph->curve(), profile::Curve());
	EXPECT_EQ(w.rotation_chooser()->currentIndex(), 0);
}

// A profile with lines that are not taken locks nothing: a change keeps
// them, and Reset replaces the file after saying so, keeping it beside.
TEST(SettingsWindow, ResetReplacesABrokenProfileAndKeepsACopy)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	TempDir config;
	std::string path = config.path() + "/pendisplay/2f52:6621@DUMMY1.conf", error;
	ASSERT_TRUE(profile::make_folders(config.path() + "/pendisplay", error)) << error;
	write_file(path, "# mine\nrotation = left\nrotation = right\ntip-treshold = 30\n");
	setenv("QT_XCB_GL_INTEGRATION", "none", 1);
	setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
	int argc = 1;
	char name[] = "pendisplay-settings";
	char *argv[] = {name, nullptr};
	QApplication app(argc, argv);
	SettingsWindow w({path, PENDISPLAY_TOOL, 2047, ""});
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
	EXPECT_TRUE(w.profile_note()->text().contains("line 4: unknown key 'tip-treshold'")) << w.profile_note()->text().toStdString();
	EXPECT_EQ(w.rotation_chooser()->currentIndex(), 3) << "the later line holds";

	w.rotation_chooser()->setCurrentIndex(2);
	emit w.rotation_chooser()->activated(2);
	const std::string changed = "# mine\nrotation = left\nrotation = inverted\ntip-treshold = 30\n";
	EXPECT_EQ(read_file(path), changed) << w.profile_note()->text().toStdString();

	QPushButton *reset = nullptr;
	for (QPushButton *b : w.findChildren<QPushButton *>())
		if (b->text() == "Reset")
			reset = b;
	ASSERT_NE(reset, nullptr);
	QTest::mouseClick(reset, Qt::LeftButton);
	EXPECT_EQ(read_file(path + ".broken"), changed);
	std::vector<profile::Problem> problems;
	EXPECT_EQ(profile::load(path, problems), profile::Profile());
	EXPECT_TRUE(problems.empty());
	EXPECT_TRUE(w.profile_note()->text().contains(QString::fromStdString("it is kept as " + path + ".broken")))
		<< w.profile_note()->text().toStdString();
	EXPECT_EQ(w.rotation_chooser()->currentIndex(), 0);
	ASSERT_TRUE(settle([&] { return !w.status()->text().startsWith("Asking"); })) << "doctor answers";
}

// The canvas and the bar show what the bridge writes: with the profile's
// tip-threshold 500 nothing at raw 300 or 499, a stroke with a little
// pressure above it.
TEST(SettingsWindow, CanvasTouchesAboveTheThresholdOnly)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	ASSERT_TRUE(x.place(1, "1920x1080", monitor_left, 0));
	TempDir config;
	setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
	PenIds ids;
	ASSERT_TRUE(attach_pen(ids));
	std::string path = profile::pen_file(ids, "settings test");
	profile::Profile p;
	p.tip_threshold = 500;
	std::string error;
	ASSERT_TRUE(profile::save(path, p, error)) << error;
	setenv("LD_PRELOAD", PENDISPLAY_VIRTUAL_LIBRARY, 1);
	setenv("PENDISPLAY_VIRTUAL_NODE", "3", 1);
	setenv("QT_XCB_GL_INTEGRATION", "none", 1);
	setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
	int argc = 1;
	char name[] = "pendisplay-settings";
	char *argv[] = {name, nullptr};
	QApplication app(argc, argv);
	SettingsWindow w({path, PENDISPLAY_TOOL, ids.pressure_max, ""});
	feed_window(&w);
	w.resize(900, 720);
	w.move(monitor_left + 40, 40);
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
	// doctor's answer takes its lines in the window: the canvas stands where
	// it stays once that is in.
	ASSERT_TRUE(settle([&] { return !w.status()->text().startsWith("Asking"); }));

	TestCanvas *canvas = w.canvas();
	QPoint start = canvas->mapToGlobal(QPoint(canvas->width() / 5, canvas->height() / 2));
	// Each point once the one before has come through: the bar moves.
	int steps = 0;
	for (int pressure : {1000, 0, 300, 499}) {
		pen.inject(report_at(start + QPoint(10 * ++steps, 0), pressure));
		int want = pressure == 1000 ? 1 : 0;
		ASSERT_TRUE(settle([&] { return (w.pressure_bar()->value() > 0) == bool(want); }))
			<< "raw " << pressure << ": bar " << w.pressure_bar()->value();
	}
	QTest::qWait(200);
	EXPECT_EQ(w.pressure_bar()->value(), 0) << "raw 499";
	EXPECT_EQ(canvas->strokes(), 1u) << "only raw 1000 drew";
	pen.inject(report_at(start + QPoint(100, 0), 501));
	ASSERT_TRUE(settle([&] { return canvas->strokes() == 2; })) << canvas->strokes();
	EXPECT_GT(w.pressure_bar()->value(), 0);
	EXPECT_LT(w.pressure_bar()->value(), 100) << "the least touching pressure, a twentieth of the axis";
}
