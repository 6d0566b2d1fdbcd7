// The proximity timeout: how long without a point before the pen leaves, in ms, or the bridge's own.
#include "proximity_timeout.h"

#include <QSignalBlocker>

// One step under the profile's least stands for the key's default, so the
// box can go back to it.
ProximityTimeout::ProximityTimeout(QWidget *parent) : QSpinBox(parent)
{
	setRange(profile::min_proximity_timeout_ms - 1, profile::max_proximity_timeout_ms);
	setSpecialValueText(QString::fromStdString(profile::default_text("proximity-timeout")));
	setSuffix(" ms");
	setSingleStep(10);
	setKeyboardTracking(false);
	setAccessibleName("proximity timeout");
	setToolTip("How long the pen may give no point before it leaves proximity.");
	connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
		if (change_)
			change_("proximity-timeout", v < profile::min_proximity_timeout_ms ? "" : std::to_string(v));
	});
}

void ProximityTimeout::show_profile(const profile::Profile &p)
{
	QSignalBlocker quiet(this);
	setValue(p.proximity_timeout_ms < 0 ? minimum() : p.proximity_timeout_ms);
}
