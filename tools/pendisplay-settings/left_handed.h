// The left-handed switch: the pen turned upside down, the rotation's half turn, in step with the rotation chosen.
#ifndef PENDISPLAY_SETTINGS_LEFT_HANDED_H
#define PENDISPLAY_SETTINGS_LEFT_HANDED_H

#include <QCheckBox>

#include "key_change.h"
#include "profile/profile.h"

class LeftHanded : public QCheckBox {
public:
	explicit LeftHanded(QWidget *parent = nullptr);
	// Ticked while the rotation is the half turn.
	void show_profile(const profile::Profile &p);
	void on_change(KeyChange f) { change_ = std::move(f); }

private:
	KeyChange change_;
};

#endif
