// The bridge's watch on the pen's profile: inotify on its folder, as a save replaces the file by a rename.
#ifndef PENDISPLAY_TOOL_BRIDGE_PROFILE_WATCH_H
#define PENDISPLAY_TOOL_BRIDGE_PROFILE_WATCH_H

#include <string>

class ProfileWatch {
public:
	ProfileWatch() = default;
	ProfileWatch(const ProfileWatch &) = delete;
	ProfileWatch &operator=(const ProfileWatch &) = delete;
	~ProfileWatch();
	// Watches the file's folder (made 0700 when missing) for the file; a
	// watch of another folder goes. False with error when it cannot.
	bool watch(const std::string &path, std::string &error);
	// For poll: readable when something happened in the folder; -1 before
	// watch().
	int fd() const { return fd_; }
	// Takes what happened; true when the file was written, replaced or
	// removed, or the folder went (the file with it).
	bool changed();

private:
	int fd_ = -1;
	int wd_ = -1;
	std::string folder_, name_;
};

#endif
