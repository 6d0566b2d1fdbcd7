// The left-handed switch: ticked writes the rotation "inverted", cleared puts it back to "normal".
#include "left_handed.h"

#include <QSignalBlocker>

LeftHanded::LeftHanded(QWidget *parent) : QCheckBox("Left-handed (the display turned upside down)", parent)
{
	setToolTip("A left hand works with the display's controls on the other side: the display is turned a half "
		   "turn, and so is the pen.");
	// clicked, not toggled: only the user's tick is a change, never the
	// window showing the profile.
	connect(this, &QCheckBox::clicked, this, [this](bool on) {
		if (change_)
			change_("rotation", on ? "inverted" : "");
	});
}

void LeftHanded::show_profile(const profile::Profile &p)
{
	QSignalBlocker quiet(this);
	setChecked(p.rotation == profile::Rotation::inverted);
}
