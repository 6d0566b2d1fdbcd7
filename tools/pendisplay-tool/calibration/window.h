// The calibrate window: covers the pen's output, shows the targets one after another, takes a tap on each.
#ifndef PENDISPLAY_TOOL_CALIBRATION_WINDOW_H
#define PENDISPLAY_TOOL_CALIBRATION_WINDOW_H

#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "calibration/fit.h"

namespace calibration {

// What the window ends with.
enum class Outcome { left,
		     saved };

class Window : public QWidget {
public:
	// Saves an accepted correction; false and error in words when it cannot.
	using Save = std::function<bool(const profile::Affine &, std::string &error)>;
	// rect: the output on the desktop; lines: where the window says what
	// it shows and takes, one line each.
	Window(const QRect &rect, Save save, FILE *lines);
	// A pen point at a position within the output (as the bridge places
	// it with no correction, turned by the profile too), with its raw
	// pressure; on the window's thread.
	void take(Position at, int pressure);
	Outcome outcome() const { return outcome_; }

protected:
	void paintEvent(QPaintEvent *) override;
	void keyPressEvent(QKeyEvent *e) override;
	void closeEvent(QCloseEvent *e) override;
	void showEvent(QShowEvent *e) override;

private:
	void begin();
	void show_target();
	void tapped();
	void tap_again();
	void finish();
	void say(const char *format, ...) __attribute__((format(printf, 2, 3)));
	QPoint target_pixel(int i) const;

	QRect rect_;
	Save save_;
	FILE *lines_;
	bool shown_ = false;
	struct Early {
		Position at;
		int pressure;
	};
	std::vector<Early> early_; // points before the window was shown
	int current_ = 0;
	bool pen_down_ = false;
	bool skip_press_ = false; // the press under way when Backspace came
	std::vector<TargetTaps> taps_;
	std::vector<Position> samples_;
	Fit fit_;
	bool done_ = false;
	std::string message_;
	Outcome outcome_ = Outcome::left;
};

} // namespace calibration

#endif
