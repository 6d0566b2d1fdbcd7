// The bridge's watch on the pen's profile: inotify on its folder, as a save replaces the file by a rename.
#ifndef PENDISPLAY_DESKTOP_PROFILE_PROFILE_WATCH_H
#define PENDISPLAY_DESKTOP_PROFILE_PROFILE_WATCH_H

#include <string>

// Watches the profile's folder, or while that is missing the nearest folder
// above it that exists, for the folder to come: the bridge makes nothing.
// A profile that is a link is edited at its target: the target's folder is
// watched too, and the link followed anew whenever something changed.
class ProfileWatch {
public:
	ProfileWatch() = default;
	ProfileWatch(const ProfileWatch &) = delete;
	ProfileWatch &operator=(const ProfileWatch &) = delete;
	~ProfileWatch();
	// Watches for the file at path; false with error when it cannot.
	bool watch(const std::string &path, std::string &error);
	// For poll: readable when something happened; -1 before watch().
	int fd() const { return fd_; }
	// Takes what happened; true when the file was written, replaced or
	// removed, or its folder came or went (the file with it).
	bool changed();

private:
	bool arm(std::string &error);
	void follow_target();

	int fd_ = -1;
	int wd_ = -1;
	std::string path_, folder_, name_;
	int target_wd_ = -1;      // the folder of the link's target; may be wd_
	std::string target_name_; // empty while the profile is no link
	std::string watched_;     // folder_, or the folder above it that exists
	std::string next_;        // while watched_ is above folder_: its entry on the way down
};

#endif
