// pendisplay-settings' window and the profile's keys: tip feel, range and threshold on the live bar, timeout, left hand, undo.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "curve_graph.h"
#include "dummy_x.h"
#include "left_handed.h"
#include "output_capture.h"
#include "pen_feed.h"
#include "pressure_bar.h"
#include "pressure_limits.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "proximity_timeout.h"
#include "recording.h"
#include "requirement.h"
#include "settings_window.h"
#include "settle.h"
#include "temp_dir.h"
#include "test_canvas.h"
#include "test_pen.h"
#include "tip_feel.h"
#include "virtual_digitizer.h"

namespace {

const int monitor_left = 1920;

// The window on the pen's monitor, the pen attached through the virtual
// digitizer, its profile holding what the test wrote first.
class KeysWindow : public testing::Test {
protected:
	void open(const std::string &file)
	{
		REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
		x_ = std::make_unique<DummyX>();
		ASSERT_TRUE(x_->running());
		ASSERT_TRUE(x_->place(1, "1920x1080", monitor_left, 0));
		setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
		pen_ = std::make_unique<virtual_hid::Hidraw>(bed_.hidraw(3, test_pen::vendor, test_pen::product));
		PenIds ids;
		ASSERT_TRUE(attach_pen(ids));
		path = profile::pen_file(ids, "settings test");
		std::string error;
		ASSERT_TRUE(profile::make_folders(path.substr(0, path.rfind('/')), error)) << error;
		write_file(path, file);
		setenv("LD_PRELOAD", PENDISPLAY_VIRTUAL_LIBRARY, 1);
		setenv("PENDISPLAY_VIRTUAL_NODE", "3", 1);
		setenv("QT_XCB_GL_INTEGRATION", "none", 1);
		setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
		app_ = std::make_unique<QApplication>(argc_, argv_);
		w = std::make_unique<SettingsWindow>(SettingsPlace{path, PENDISPLAY_TOOL, ids.pressure_max, ""});
		feed_window(w.get());
		w->resize(900, 720);
		w->move(monitor_left + 40, 40);
		w->show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
		w->activateWindow();
		ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
	}

	void TearDown() override
	{
		w.reset();
	}

	// The pen pressing at raw, on the canvas, once the bar shows it.
	testing::AssertionResult press(int raw)
	{
		QPoint at = w->canvas()->mapToGlobal(w->canvas()->rect().center());
		uint16_t x = uint16_t((at.x() - monitor_left) * test_pen::full_scale_x / 1920);
		uint16_t y = uint16_t(at.y() * test_pen::full_scale_y / 1080);
		pen_->inject(test_pen::report(x, y, uint16_t(raw)));
		if (settle([&] { return w->raw_bar()->raw() == raw; }))
			return testing::AssertionSuccess();
		return testing::AssertionFailure() << "the bar shows raw " << w->raw_bar()->raw() << ", not " << raw;
	}

	std::string path;
	std::unique_ptr<SettingsWindow> w;

private:
	TempDir config_;
	virtual_hid::Bed bed_;
	std::unique_ptr<DummyX> x_;
	std::unique_ptr<virtual_hid::Hidraw> pen_;
	int argc_ = 1;
	char name_[20] = "pendisplay-settings";
	char *argv_[2] = {name_, nullptr};
	std::unique_ptr<QApplication> app_;
};

// A number typed into a box as a user does: all of it replaced, then Enter.
void type_into(QSpinBox *box, const QString &text)
{
	box->setFocus();
	QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
	QTest::keyClicks(box, text);
	QTest::keyClick(box, Qt::Key_Return);
}

// The raw value the library truncates onto pixel p of an axis.
uint16_t raw_for(int pixel, int pixels, int full_scale)
{
	long raw = (long(pixel) * full_scale + pixels - 1) / pixels;
	while (raw * pixels / full_scale < pixel)
		raw++;
	return uint16_t(raw);
}

// A perfect pen's taps on calibrate's five targets on the pen's monitor
// (1920x1080: a tenth in from the corners, then the middle), then the tap
// that closes its window.
std::string perfect_taps()
{
	const int pixels[][2] = {{192, 108}, {1728, 108}, {1728, 972}, {192, 972}, {960, 540}, {960, 540}};
	std::vector<recording::RecordedReport> reports;
	double ms = 0;
	for (auto p : pixels) {
		uint16_t x = raw_for(p[0], 1920, test_pen::full_scale_x), y = raw_for(p[1], 1080, test_pen::full_scale_y);
		for (int i = 0; i < 7; i++, ms += 8)
			reports.push_back({ms, test_pen::report(x, y, 700)});
		reports.push_back({ms, test_pen::report(x, y, 0)});
		ms += 150;
	}
	return recording::format_recording(reports);
}

std::string note(const SettingsWindow &w)
{
	return w.profile_note()->text().toStdString();
}

} // namespace

TEST_F(KeysWindow, EachTipFeelStepWritesItsCurveAndADrawnCurveIsCustom)
{
	// A curve of one of the steps, in the file before the window opens.
	open("# my pen\npressure-curve = 0.3 0 1 0.7\n");
	TipFeel *feel = w->tip_feel();
	EXPECT_EQ(feel->chosen(), 3) << "Firm, the file's curve";
	EXPECT_FALSE(feel->custom_note()->isVisible());
	const struct {
		int step;
		const char *file;
	} rows[] = {
		{0, "# my pen\npressure-curve = 0 0.6 0.4 1\n"},
		{1, "# my pen\npressure-curve = 0 0.3 0.7 1\n"},
		{2, "# my pen\n"}, // linear, the default: the key's line goes
		{3, "# my pen\npressure-curve = 0.3 0 1 0.7\n"},
		{4, "# my pen\npressure-curve = 0.6 0 1 0.4\n"},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE("step " + std::to_string(row.step));
		QTest::mouseClick(feel->step(row.step), Qt::LeftButton);
		EXPECT_EQ(read_file(path), row.file) << note(*w);
		EXPECT_EQ(feel->chosen(), row.step);
		EXPECT_EQ(w->curve_graph()->curve(), TipFeel::preset(row.step)) << "the graph follows";
	}
	EXPECT_EQ(TipFeel::preset(2), profile::Curve()) << "the middle step is linear";

	// A control point dragged on the graph: a curve of no step.
	CurveGraph *graph = w->curve_graph();
	QPoint from = graph->handle(0), to = from + QPoint(-graph->width() / 10, graph->height() / 8);
	QTest::mousePress(graph, Qt::LeftButton, {}, from);
	QTest::mouseMove(graph, to);
	QTest::mouseRelease(graph, Qt::LeftButton, {}, to);
	std::vector<profile::Problem> problems;
	profile::Curve drawn = profile::load(path, problems).curve;
	EXPECT_NE(drawn, TipFeel::preset(4));
	EXPECT_EQ(drawn, graph->curve());
	EXPECT_EQ(feel->chosen(), -1);
	for (int i = 0; i < TipFeel::steps; i++)
		EXPECT_FALSE(feel->step(i)->isChecked()) << i;
	EXPECT_TRUE(feel->custom_note()->isVisible());
}

// Every value goes through the profile's checks against this pen, as
// `config set` does: a refusal is said in the window, the file stays byte
// for byte, the box shows the profile's value again.
TEST_F(KeysWindow, RangeThresholdAndTimeoutAreCheckedAsConfigChecksThem)
{
	open("# my pen\n");
	PressureLimits *limits = w->pressure_limits();
	struct Row {
		const char *what;
		QSpinBox *box;
		const char *typed;
		const char *file;    // the whole file after it; null: refused
		const char *refusal; // what the window says of a refusal
	};
	const Row rows[] = {
		{"a threshold", limits->threshold(), "500", "# my pen\ntip-threshold = 500\n", nullptr},
		{"the range's high", limits->high(), "1800", "# my pen\ntip-threshold = 500\npressure-range = 0 1800\n", nullptr},
		{"a threshold at the range's high", limits->threshold(), "1800", nullptr,
		 "tip-threshold 1800 is not below the pressure range's maximum 1800"},
		{"a high under the threshold", limits->high(), "400", nullptr,
		 "tip-threshold 500 is not below the pressure range's maximum 400"},
		{"a low at the high", limits->low(), "1800", nullptr, "0 <= MIN < MAX <= 65535"},
		{"a high the pen never reaches, a low it does", limits->high(), "3000",
		 "# my pen\ntip-threshold = 500\npressure-range = 0 3000\n", nullptr},
		{"a low the pen never reaches", limits->low(), "2047", nullptr,
		 "pressure-range 2047 3000 starts at or above the pen's maximum of 2047"},
		{"the range's low", limits->low(), "100", "# my pen\ntip-threshold = 500\npressure-range = 100 3000\n", nullptr},
		{"the threshold back to the range's low", limits->threshold(), "-1", "# my pen\npressure-range = 100 3000\n", nullptr},
		{"the pen's own range again", limits->low(), "0", "# my pen\npressure-range = 0 3000\n", nullptr},
		{"the pen's own high", limits->high(), "2047", "# my pen\n", nullptr},
		{"a proximity timeout", w->proximity_timeout(), "250", "# my pen\nproximity-timeout = 250\n", nullptr},
		{"the bridge's timeout again", w->proximity_timeout(), "0", "# my pen\n", nullptr},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.what) + ": " + row.typed);
		std::string before = read_file(path);
		int shown = row.box->value();
		type_into(row.box, row.typed);
		if (row.file) {
			EXPECT_EQ(read_file(path), row.file) << note(*w);
			EXPECT_EQ(row.box->value(), QString(row.typed).toInt());
			continue;
		}
		EXPECT_EQ(read_file(path), before);
		EXPECT_NE(note(*w).find(row.refusal), std::string::npos) << note(*w);
		EXPECT_EQ(note(*w).rfind("Not changed: ", 0), 0u) << note(*w);
		EXPECT_EQ(row.box->value(), shown) << "the box shows the profile again";
	}
	EXPECT_EQ(w->proximity_timeout()->text(), "the bridge's (100 ms)");
	EXPECT_EQ(limits->threshold()->text(), "the range's low");
	// The timeout's box offers the profile's range, no more.
	EXPECT_EQ(w->proximity_timeout()->maximum(), profile::max_proximity_timeout_ms);
	type_into(w->proximity_timeout(), "60001");
	EXPECT_EQ(read_file(path), "# my pen\nproximity-timeout = 6000\n") << "the last digit is not taken";
}

// The bar shows the raw pressure with the profile's marks, and the range's
// top can be set from the firmest press.
TEST_F(KeysWindow, TheLiveBarMarksTheTipAndFullPressure)
{
	open("tip-threshold = 300\n");
	PressureBar *bar = w->raw_bar();
	EXPECT_EQ(bar->tip(), 300);
	EXPECT_EQ(bar->full(), 2047) << "the pen's own maximum";
	EXPECT_FALSE(w->pressure_limits()->from_firmest()->isEnabled()) << "no press yet";
	EXPECT_FALSE(w->pressure_limits()->from_lightest()->isEnabled());

	ASSERT_TRUE(press(200));
	EXPECT_EQ(w->pressure_bar()->value(), 0) << "under the tip: the desktop gets nothing";
	ASSERT_TRUE(press(1700));
	EXPECT_GT(w->pressure_bar()->value(), 700);
	QImage shot = bar->grab().toImage();
	double ratio = shot.devicePixelRatio();
	auto colour_at = [&](int x) { return shot.pixelColor(int(x * ratio), int(bar->height() / 4 * ratio)); };
	QColor highlight = bar->palette().highlight().color(), text = bar->palette().text().color();
	EXPECT_EQ(colour_at(bar->x_of(1000)), highlight) << "filled up to raw 1700";
	EXPECT_EQ(colour_at(bar->x_of(1900)), bar->palette().base().color()) << "and not beyond";
	EXPECT_EQ(colour_at(bar->x_of(300)), text) << "the tip's mark";
	EXPECT_EQ(colour_at(bar->x_of(2047)), text) << "full pressure's mark";
	ASSERT_TRUE(press(1200));
	ASSERT_TRUE(press(0));
	EXPECT_EQ(bar->firmest(), 1700);

	QPushButton *firmest = w->pressure_limits()->from_firmest();
	ASSERT_TRUE(firmest->isEnabled());
	QTest::mouseClick(firmest, Qt::LeftButton);
	EXPECT_EQ(read_file(path), "tip-threshold = 300\npressure-range = 0 1700\n") << note(*w);
	EXPECT_EQ(bar->full(), 1700);
	EXPECT_EQ(w->pressure_limits()->high()->value(), 1700);
	// Pressed past it: full pressure, shown so.
	ASSERT_TRUE(press(1800));
	EXPECT_EQ(w->pressure_bar()->value(), 1000);
	shot = bar->grab().toImage();
	EXPECT_NE(colour_at(bar->x_of(1000)), highlight) << "full pressure has a colour of its own";
	EXPECT_NE(colour_at(bar->x_of(1000)), bar->palette().base().color());

	// The lightest press is the least peak of a press that has ended:
	// 1700 with 1800 under way, then a press of 600.
	EXPECT_EQ(bar->lightest(), 1700);
	ASSERT_TRUE(press(0));
	EXPECT_EQ(bar->lightest(), 1700);
	for (int raw : {150, 600, 400, 0})
		ASSERT_TRUE(press(raw));
	EXPECT_EQ(bar->lightest(), 600);
	QPushButton *lightest = w->pressure_limits()->from_lightest();
	ASSERT_TRUE(lightest->isEnabled());
	QTest::mouseClick(lightest, Qt::LeftButton);
	EXPECT_EQ(read_file(path), "tip-threshold = 599\npressure-range = 0 1700\n") << "a press as light touches";
	EXPECT_EQ(bar->tip(), 599);
	EXPECT_EQ(w->pressure_limits()->threshold()->value(), 599);
}

TEST_F(KeysWindow, TheLeftHandedSwitchIsTheHalfTurnInStepWithTheRotation)
{
	open("# mine\nrotation = left\n");
	LeftHanded *left = w->left_handed();
	QComboBox *rotation = w->rotation_chooser();
	EXPECT_FALSE(left->isChecked());
	EXPECT_TRUE(left->text().startsWith("Left-handed")) << left->text().toStdString();
	QTest::mouseClick(left, Qt::LeftButton);
	EXPECT_EQ(read_file(path), "# mine\nrotation = inverted\n") << note(*w);
	EXPECT_EQ(rotation->currentText(), "inverted");
	QTest::mouseClick(left, Qt::LeftButton);
	EXPECT_EQ(read_file(path), "# mine\n") << "back to normal, the default";
	EXPECT_EQ(rotation->currentText(), "normal");
	// The chooser moves the switch.
	const struct {
		int index;
		bool left_handed;
	} rows[] = {{2, true}, {3, false}, {2, true}, {0, false}};
	for (const auto &row : rows) {
		rotation->setCurrentIndex(row.index);
		emit rotation->activated(row.index);
		EXPECT_EQ(left->isChecked(), row.left_handed) << row.index;
		std::vector<profile::Problem> problems;
		EXPECT_EQ(int(profile::load(path, problems).rotation), row.index);
	}
}

// Undo puts the file back as it was before the last change, from the
// button or Ctrl+Z wherever the focus is; one step only, and a refused
// value is no change.
TEST_F(KeysWindow, UndoPutsBackTheProfileBeforeTheLastChange)
{
	const std::string first = "# my pen\nrotation = left   # upright\n";
	open(first);
	QPushButton *undo = w->undo_button();
	EXPECT_FALSE(undo->isEnabled()) << "nothing to undo yet";
	QSpinBox *threshold = w->pressure_limits()->threshold();
	type_into(threshold, "500");
	const std::string second = first + "tip-threshold = 500\n";
	ASSERT_EQ(read_file(path), second);
	type_into(threshold, "5000");
	ASSERT_EQ(read_file(path), second) << "refused";
	ASSERT_TRUE(undo->isEnabled());
	ASSERT_EQ(QApplication::focusWidget(), threshold) << "the focus still in the box";
	QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
	EXPECT_EQ(read_file(path), first) << note(*w);
	EXPECT_EQ(threshold->value(), -1);
	EXPECT_FALSE(undo->isEnabled());
	QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
	EXPECT_EQ(read_file(path), first) << "one step only";

	// The button, after the tip feel and after Reset.
	QTest::mouseClick(w->tip_feel()->step(4), Qt::LeftButton);
	ASSERT_EQ(read_file(path), first + "pressure-curve = 0.6 0 1 0.4\n");
	QTest::mouseClick(undo, Qt::LeftButton);
	EXPECT_EQ(read_file(path), first);
	EXPECT_EQ(w->tip_feel()->chosen(), 2);
	QPushButton *reset = nullptr;
	for (QPushButton *b : w->findChildren<QPushButton *>())
		if (b->text() == "Reset")
			reset = b;
	ASSERT_NE(reset, nullptr);
	QTest::mouseClick(reset, Qt::LeftButton);
	ASSERT_EQ(read_file(path), "# my pen\n");
	QTest::mouseClick(undo, Qt::LeftButton);
	EXPECT_EQ(read_file(path), "# my pen\nrotation = left\n") << "the key back, written as a change is";
	EXPECT_EQ(w->rotation_chooser()->currentText(), "left");
}

// Calibrate, run from the window, saves in its own process: what it saved
// is the last change, and Undo takes it back.
TEST_F(KeysWindow, UndoTakesBackWhatCalibrateSaved)
{
	const std::string first = "# my pen\ncalibration = 1.01 0 0.002 0 0.99 -0.003\n";
	open(first);
	std::string taps = path.substr(0, path.rfind('/')) + "/taps.rec";
	write_file(taps, perfect_taps());
	setenv("PENDISPLAY_VIRTUAL_REPLAY", taps.c_str(), 1);
	setenv("PENDISPLAY_VIRTUAL_DELAY_MS", "300", 1);
	QPushButton *calibrate = nullptr;
	for (QPushButton *b : w->findChildren<QPushButton *>())
		if (b->text() == "Calibrate...")
			calibrate = b;
	ASSERT_NE(calibrate, nullptr);
	QTest::mouseClick(calibrate, Qt::LeftButton);
	ASSERT_TRUE(settle([&] { return w->undo_button()->isEnabled(); })) << read_file(path);
	EXPECT_EQ(read_file(path), "# my pen\n") << "a perfect pen's correction is the default";
	QTest::mouseClick(w->undo_button(), Qt::LeftButton);
	EXPECT_EQ(read_file(path), first) << note(*w);
}

// An undo the file refuses (a FIFO put in its place cannot be read) is
// kept, and made once the file can be written again.
TEST_F(KeysWindow, AnUndoThatCannotBeWrittenIsKept)
{
	open("# my pen\n");
	type_into(w->proximity_timeout(), "300");
	ASSERT_EQ(read_file(path), "# my pen\nproximity-timeout = 300\n");
	ASSERT_EQ(unlink(path.c_str()), 0);
	ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
	QTest::mouseClick(w->undo_button(), Qt::LeftButton);
	EXPECT_EQ(note(*w).rfind("Not saved: cannot read " + path + ": it is a FIFO", 0), 0u) << note(*w);
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
	EXPECT_TRUE(w->undo_button()->isEnabled());

	ASSERT_EQ(unlink(path.c_str()), 0);
	write_file(path, "# my pen\nproximity-timeout = 300\n");
	QTest::mouseClick(w->undo_button(), Qt::LeftButton);
	EXPECT_EQ(read_file(path), "# my pen\n") << note(*w);
	EXPECT_FALSE(w->undo_button()->isEnabled());
}
