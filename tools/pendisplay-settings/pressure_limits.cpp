// The pressure range's low and high and the tip threshold in spin boxes; the tip from the lightest press, the top from the firmest.
#include "pressure_limits.h"

#include <QFormLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "pressure_bar.h"

namespace {

// Whole values only, written once typed and confirmed (Enter, focus
// elsewhere) or stepped, never on each key typed: "1" of "1500" would be
// saved, or refused, on the way.
QSpinBox *raw_box(int low, int high, const char *name)
{
	auto *b = new QSpinBox;
	b->setRange(low, high);
	b->setKeyboardTracking(false);
	b->setAccessibleName(name);
	return b;
}

} // namespace

PressureLimits::PressureLimits(PressureBar *bar, QWidget *parent) : QWidget(parent), bar_(bar)
{
	auto *form = new QFormLayout(this);
	form->setContentsMargins(0, 0, 0, 0);
	// The spin boxes take what the file's syntax takes; whether it fits
	// the pen is the profile's check, which refuses it in words.
	low_ = raw_box(0, profile::max_raw_pressure, "pressure range low");
	high_ = raw_box(1, profile::max_raw_pressure, "pressure range high");
	threshold_ = raw_box(-1, profile::max_raw_pressure, "tip threshold");
	threshold_->setSpecialValueText("the range's low");
	low_->setToolTip("At and below this the pen's pressure reads 0.");
	high_->setToolTip("At and above this the desktop gets full pressure.");
	threshold_->setToolTip("The tip touches above this.");
	lightest_ = new QPushButton("Tip at my lightest press");
	lightest_->setToolTip("Puts the tip threshold just under the lightest press since the window opened: a press "
			      "as light touches, a lighter one does not.");
	firmest_ = new QPushButton("Full at my firmest press");
	firmest_->setToolTip("Puts the range's high at the firmest press since the window opened.");
	// Offered once the bar has seen the press each takes.
	lightest_->setEnabled(false);
	firmest_->setEnabled(false);
	form->addRow("Range low", low_);
	form->addRow("Range high", high_);
	form->addRow("Tip threshold", threshold_);
	form->addRow(lightest_);
	form->addRow(firmest_);

	connect(low_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { range_changed(); });
	connect(high_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { range_changed(); });
	connect(threshold_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
		if (change_)
			change_("tip-threshold", v < 0 ? "" : std::to_string(v));
	});
	connect(lightest_, &QPushButton::clicked, this, [this] {
		if (bar_->lightest() <= 0 || !change_)
			return;
		change_("tip-threshold", std::to_string(bar_->lightest() - 1));
	});
	connect(firmest_, &QPushButton::clicked, this, [this] {
		if (bar_->firmest() <= 0 || !change_)
			return;
		change_("pressure-range", std::to_string(low_->value()) + " " + std::to_string(bar_->firmest()));
	});
}

void PressureLimits::presses_seen()
{
	lightest_->setEnabled(bar_->lightest() > 0);
	firmest_->setEnabled(bar_->firmest() > 0);
}

// The pen's own range (0 to its maximum) is the default, not a value.
void PressureLimits::range_changed()
{
	if (!change_)
		return;
	int low = low_->value(), high = high_->value();
	bool own = low == 0 && device_max_ > 0 && high == device_max_;
	change_("pressure-range", own ? "" : std::to_string(low) + " " + std::to_string(high));
}

void PressureLimits::show_profile(const profile::Profile &p, int device_max)
{
	device_max_ = device_max;
	QSignalBlocker a(low_), b(high_), c(threshold_);
	low_->setValue(p.pressure_min);
	int top = p.pressure_max >= 0 ? p.pressure_max : device_max > 0 ? device_max
									: profile::max_raw_pressure;
	high_->setValue(top);
	threshold_->setValue(p.tip_threshold);
}
