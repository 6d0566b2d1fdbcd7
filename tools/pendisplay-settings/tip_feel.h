// The tip's feel as one control: presets of the pressure curve in steps from softer to firmer.
#ifndef PENDISPLAY_SETTINGS_TIP_FEEL_H
#define PENDISPLAY_SETTINGS_TIP_FEEL_H

#include <QWidget>

#include <functional>

#include "profile/profile.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;

class TipFeel : public QWidget {
public:
	static constexpr int steps = 5;
	// Step i's curve: softest first, the middle one linear ("0 0 1 1").
	static const profile::Curve &preset(int i);

	explicit TipFeel(QWidget *parent = nullptr);
	// Selects the step whose curve c is; none for a curve of no step.
	void show_curve(const profile::Curve &c);
	// The step selected; -1 when the curve is none of them ("custom").
	int chosen() const;
	QAbstractButton *step(int i) const;
	QLabel *custom_note() const { return custom_; }
	// Called when the user picks a step, with its curve.
	void on_chosen(std::function<void(const profile::Curve &)> f) { chosen_ = std::move(f); }

private:
	QButtonGroup *group_;
	QLabel *custom_;
	std::function<void(const profile::Curve &)> chosen_;
};

#endif
