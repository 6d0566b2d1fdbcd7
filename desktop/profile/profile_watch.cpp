// The bridge's watch on the pen's profile: the folder's inotify events that concern the file.
#include "profile/profile_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "profile/profile.h"

namespace {

// A file written in place ends with a close after writing; a save renames
// its temporary file over the profile; an editor may also remove it.
constexpr uint32_t file_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// A folder on the way to the profile's appears.
constexpr uint32_t arrival_events = IN_CREATE | IN_MOVED_TO;
constexpr uint32_t self_events = IN_DELETE_SELF | IN_MOVE_SELF;

std::string parent_of(const std::string &path)
{
	size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

ProfileWatch::~ProfileWatch()
{
	if (fd_ >= 0)
		close(fd_);
}

bool ProfileWatch::watch(const std::string &path, std::string &error)
{
	path_ = path;
	std::string folder = parent_of(path);
	size_t slash = path.find_last_of('/');
	name_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
	if (fd_ < 0 || wd_ < 0 || folder != folder_) {
		folder_ = folder;
		if (fd_ < 0)
			fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (fd_ < 0) {
			error = std::string("no inotify: ") + strerror(errno);
			return false;
		}
		if (!arm(error))
			return false;
	}
	follow_target();
	return true;
}

// Added to the folder's mask, as the target may sit in the profile's own
// folder, whose watch inotify gives the same descriptor.
void ProfileWatch::follow_target()
{
	std::string target = profile::resolved_path(path_);
	int was = target_wd_;
	target_wd_ = -1;
	target_name_.clear();
	if (target != path_) {
		target_name_ = target.substr(target.find_last_of('/') + 1);
		target_wd_ = inotify_add_watch(fd_, parent_of(target).c_str(), file_events | IN_ONLYDIR | IN_MASK_ADD);
	}
	if (was >= 0 && was != target_wd_ && was != wd_)
		inotify_rm_watch(fd_, was);
}

bool ProfileWatch::arm(std::string &error)
{
	if (wd_ >= 0)
		inotify_rm_watch(fd_, wd_);
	wd_ = -1;
	std::string at = folder_, below;
	for (;;) {
		uint32_t mask = at == folder_ ? file_events : arrival_events;
		wd_ = inotify_add_watch(fd_, at.c_str(), mask | self_events | IN_ONLYDIR);
		if (wd_ >= 0)
			break;
		if ((errno != ENOENT && errno != ENOTDIR) || at == "/" || at == ".") {
			error = "cannot watch " + at + ": " + strerror(errno);
			return false;
		}
		std::string up = parent_of(at);
		below = at.substr(up == "/" ? 1 : up.size() + 1);
		below = below.substr(0, below.find('/'));
		at = up;
	}
	watched_ = at;
	next_ = below;
	// Made between the two tries: its event is gone, so go down now.
	if (at != folder_ && access((at + "/" + below).c_str(), F_OK) == 0)
		return arm(error);
	return true;
}

bool ProfileWatch::changed()
{
	bool changed = false, rearm = false;
	alignas(inotify_event) char buffer[4096];
	for (;;) {
		ssize_t n = read(fd_, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		for (char *at = buffer; at < buffer + n;) {
			const inotify_event *e = reinterpret_cast<const inotify_event *>(at);
			at += sizeof(inotify_event) + e->len;
			if (e->wd == target_wd_ && e->len && target_name_ == e->name && (e->mask & file_events))
				changed = true;
			if (e->wd == target_wd_ && (e->mask & IN_IGNORED))
				changed = true; // the target's folder went
			if (e->wd != wd_)
				continue;
			bool mine = e->len && (watched_ == folder_ ? name_ : next_) == e->name;
			// The folder went, or one on the way to it came: watch anew.
			if (e->mask & (self_events | IN_IGNORED) || (watched_ != folder_ && mine))
				rearm = changed = true;
			else if (watched_ == folder_ && mine && (e->mask & file_events))
				changed = true;
		}
	}
	std::string error;
	if (rearm)
		arm(error); // on failure fd() stays quiet; the next watch() tries again
	// The link may point elsewhere now.
	if (changed)
		follow_target();
	return changed;
}
