// One step of undo: the profile as it was before the window's last change.
#ifndef PENDISPLAY_SETTINGS_LAST_CHANGE_H
#define PENDISPLAY_SETTINGS_LAST_CHANGE_H

#include <optional>

#include "profile/profile.h"

class LastChange {
public:
	// A change was saved; before: the profile the file held just before.
	void remember(const profile::Profile &before) { before_ = before; }
	bool undoable() const { return before_.has_value(); }
	// What to save to undo it; one step only, so it is then forgotten.
	profile::Profile take()
	{
		profile::Profile p = *before_;
		before_.reset();
		return p;
	}

private:
	std::optional<profile::Profile> before_;
};

#endif
