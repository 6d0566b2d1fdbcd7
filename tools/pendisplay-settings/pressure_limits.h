// The pressure range and the tip threshold as numbers beside the live bar, and either from a press of the pen.
#ifndef PENDISPLAY_SETTINGS_PRESSURE_LIMITS_H
#define PENDISPLAY_SETTINGS_PRESSURE_LIMITS_H

#include <QWidget>

#include "key_change.h"
#include "profile/profile.h"

class QPushButton;
class QSpinBox;
class PressureBar;

class PressureLimits : public QWidget {
public:
	// bar: where the firmest press is read.
	PressureLimits(PressureBar *bar, QWidget *parent = nullptr);
	// The profile's values, the pen's own maximum (0: unknown) where the
	// profile gives no range.
	void show_profile(const profile::Profile &p, int device_max);
	// pressure-range and tip-threshold, as the user sets them.
	void on_change(KeyChange f) { change_ = std::move(f); }

	QSpinBox *low() const { return low_; }
	QSpinBox *high() const { return high_; }
	QSpinBox *threshold() const { return threshold_; }
	QPushButton *from_firmest() const { return firmest_; }
	QPushButton *from_lightest() const { return lightest_; }
	// The buttons offered once the bar has the press they take.
	void presses_seen();

private:
	void range_changed();

	PressureBar *bar_;
	QSpinBox *low_;
	QSpinBox *high_;
	QSpinBox *threshold_;
	QPushButton *firmest_;
	QPushButton *lightest_;
	int device_max_ = 0;
	KeyChange change_;
};

#endif
