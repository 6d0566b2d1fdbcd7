// The proximity timeout in milliseconds, within the range the profile takes.
#ifndef PENDISPLAY_SETTINGS_PROXIMITY_TIMEOUT_H
#define PENDISPLAY_SETTINGS_PROXIMITY_TIMEOUT_H

#include <QSpinBox>

#include "key_change.h"
#include "profile/profile.h"

class ProximityTimeout : public QSpinBox {
public:
	explicit ProximityTimeout(QWidget *parent = nullptr);
	void show_profile(const profile::Profile &p);
	void on_change(KeyChange f) { change_ = std::move(f); }

private:
	KeyChange change_;
};

#endif
