// The calibrate window in-process on Xorg with the dummy driver: taps given to it, Backspace to tap the last target again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calibration/targets.h"
#include "calibration/window.h"
#include "dummy_x.h"
#include "requirement.h"

using calibration::Position;

namespace {

const int width = 1920, height = 1080;

// What the user does next: a tap (the pen down a few samples, then
// lifted), or a key.
struct Step {
	enum { tap,
	       press,
	       lift,
	       backspace } kind;
	Position at = {};
};

// The centre of target i's pixel: where a perfect pen lands.
Position on_target(int i)
{
	return {calibration::position_of_pixel(calibration::target_pixel(calibration::targets[i].x, width), width),
		calibration::position_of_pixel(calibration::target_pixel(calibration::targets[i].y, height), height)};
}

Step tap(int target) { return {Step::tap, on_target(target)}; }
// A tap that misses: in the middle, where no corner target is.
const Step missed = {Step::tap, {0.45, 0.55}};
const Step backspace = {Step::backspace};

// The window's lines, kept in memory.
class Lines {
public:
	Lines() : file_(open_memstream(&text_, &size_)) {}
	~Lines()
	{
		fclose(file_);
		free(text_);
	}
	FILE *file() { return file_; }
	std::string text()
	{
		fflush(file_);
		return std::string(text_, size_);
	}

private:
	char *text_ = nullptr;
	size_t size_ = 0;
	FILE *file_;
};

size_t count(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

} // namespace

TEST(CalibrationWindow, BackspaceTapsTheLastTargetAgainBeforeTheFit)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	setenv("QT_XCB_GL_INTEGRATION", "none", 1);
	setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
	int argc = 1;
	char name[] = "pendisplay-tool";
	char *argv[] = {name, nullptr};
	QApplication app(argc, argv);
	const struct {
		const char *name;
		std::vector<Step> steps;
		bool saved;
		size_t second_shown; // how often "target 2 of 5" is said
		size_t taken_back;   // how often a target is to be tapped again
	} rows[] = {
		{"every tap on its target", {tap(0), tap(1), tap(2), tap(3), tap(4)}, true, 1, 0},
		{"a missed tap kept", {tap(0), missed, tap(2), tap(3), tap(4)}, false, 1, 0},
		{"a missed tap tapped again", {tap(0), missed, backspace, tap(1), tap(2), tap(3), tap(4)}, true, 2, 1},
		{"two missed taps, two steps back",
		 {tap(0), missed, missed, backspace, backspace, tap(1), tap(2), tap(3), tap(4)},
		 true,
		 2,
		 2},
		// The press under way is not a tap yet: the last one is target 1's.
		{"Backspace with the pen down drops that press",
		 {tap(0), {Step::press, missed.at}, backspace, {Step::lift, missed.at}, tap(0), tap(1), tap(2), tap(3), tap(4)},
		 true,
		 2,
		 1},
		{"Backspace on the first target: nothing to take back",
		 {backspace, tap(0), tap(1), tap(2), tap(3), tap(4)},
		 true,
		 1,
		 0},
		// The last tap makes the fit: a missed check is refused, and
		// Backspace then takes nothing back.
		{"a missed check", {tap(0), tap(1), tap(2), tap(3), missed, backspace}, false, 1, 0},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		Lines lines;
		profile::Affine saved_correction;
		int saves = 0;
		calibration::Window w(
			QRect(0, 0, width, height),
			[&](const profile::Affine &a, std::string &) {
				saved_correction = a;
				saves++;
				return true;
			},
			lines.file());
		w.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
		for (const Step &s : row.steps) {
			if (s.kind == Step::backspace) {
				QTest::keyClick(&w, Qt::Key_Backspace);
				continue;
			}
			if (s.kind != Step::lift)
				for (double d : {0.0, 0.0002, -0.0002})
					w.take({s.at.x + d, s.at.y - d}, 700);
			if (s.kind != Step::press)
				w.take(s.at, 0);
		}
		std::string said = lines.text();
		EXPECT_EQ(w.outcome() == calibration::Outcome::saved, row.saved) << said;
		EXPECT_EQ(saves, row.saved ? 1 : 0);
		if (row.saved) {
			EXPECT_EQ(saved_correction, profile::Affine{}) << "the taps of a perfect pen: " << said;
		}
		EXPECT_EQ(count(said, "target 2 of 5 at "), row.second_shown) << said;
		EXPECT_EQ(count(said, "to tap again"), row.taken_back) << said;
		w.close();
	}
}
