// The pen's raw pressure live on a bar, with the marks where the tip touches and where full pressure is reached.
#ifndef PENDISPLAY_SETTINGS_PRESSURE_BAR_H
#define PENDISPLAY_SETTINGS_PRESSURE_BAR_H

#include <QWidget>

#include "profile/pressure_feel.h"

class PressureBar : public QWidget {
public:
	explicit PressureBar(QWidget *parent = nullptr);
	// The marks of the feel the bridge applies on a pen of raw maximum
	// device_max (0: unknown).
	void show_feel(const PressureFeel &f, int device_max);
	// The pen's raw pressure now; 0: lifted.
	void show_raw(int raw);

	int raw() const { return raw_; }
	// The most the pen has pressed since the window opened.
	int firmest() const { return firmest_; }
	// The least peak of a press since the window opened, once one has
	// ended (the pen lifted); 0 before.
	int lightest() const { return lightest_; }
	// The raw pressure above which the tip touches, and the one at which
	// the desktop gets full pressure.
	int tip() const { return tip_; }
	int full() const { return full_; }
	// The raw pressure the bar's right end stands for.
	int scale() const;
	// Where raw is drawn, in the widget's pixels.
	int x_of(int raw) const;
	QSize sizeHint() const override { return {260, 44}; }
	QSize minimumSizeHint() const override { return {160, 44}; }

protected:
	void paintEvent(QPaintEvent *) override;

private:
	QRect groove() const;

	int raw_ = 0;
	int firmest_ = 0;
	int lightest_ = 0;
	int press_peak_ = 0; // of the press under way
	int tip_ = 0;
	int full_ = 0;
	int device_max_ = 0;
};

#endif
