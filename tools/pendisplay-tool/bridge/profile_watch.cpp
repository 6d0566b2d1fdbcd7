// The bridge's watch on the pen's profile: the folder's inotify events that concern the file.
#include "bridge/profile_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "profile/profile.h"

namespace {

// A file written in place ends with a close after writing; a save renames
// its temporary file over the profile; an editor may also remove it.
constexpr uint32_t file_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
constexpr uint32_t folder_events = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

} // namespace

ProfileWatch::~ProfileWatch()
{
	if (fd_ >= 0)
		close(fd_);
}

bool ProfileWatch::watch(const std::string &path, std::string &error)
{
	size_t slash = path.find_last_of('/');
	std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
	std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
	if (fd_ >= 0 && wd_ >= 0 && folder == folder_) {
		name_ = name;
		return true;
	}
	if (fd_ < 0)
		fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fd_ < 0) {
		error = std::string("no inotify: ") + strerror(errno);
		return false;
	}
	if (wd_ >= 0)
		inotify_rm_watch(fd_, wd_);
	wd_ = -1;
	if (!profile::make_folders(folder, error))
		return false;
	wd_ = inotify_add_watch(fd_, folder.c_str(), file_events | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
	if (wd_ < 0) {
		error = "cannot watch " + folder + ": " + strerror(errno);
		return false;
	}
	folder_ = folder;
	name_ = name;
	return true;
}

bool ProfileWatch::changed()
{
	bool changed = false;
	alignas(inotify_event) char buffer[4096];
	for (;;) {
		ssize_t n = read(fd_, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return changed;
		for (char *at = buffer; at < buffer + n;) {
			const inotify_event *e = reinterpret_cast<const inotify_event *>(at);
			at += sizeof(inotify_event) + e->len;
			if (e->wd != wd_)
				continue;
			if (e->mask & folder_events) {
				// The folder is gone or elsewhere: so is the file. The
				// next watch() watches it anew.
				if (e->mask & IN_IGNORED)
					wd_ = -1;
				changed = true;
				continue;
			}
			if ((e->mask & file_events) && e->len && name_ == e->name)
				changed = true;
		}
	}
}
