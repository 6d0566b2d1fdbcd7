// The profile's watch: the file saved, written and removed is reported, and nothing else.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "profile/profile.h"
#include "profile/profile_watch.h"
#include "temp_dir.h"

namespace {

// Whether the watch reports its file. inotify queues an event when the
// change is made, so once a mark file written last is closed every
// earlier event is queued too, and the mark's own makes the watch readable.
bool reported(ProfileWatch &w, const std::string &mark)
{
	std::ofstream(mark) << "x";
	pollfd p = {w.fd(), POLLIN, 0};
	bool changed = poll(&p, 1, 5000) == 1 && w.changed();
	unlink(mark.c_str());
	return changed;
}

} // namespace

TEST(ProfileWatch, SeesTheFileSavedWrittenAndRemovedAndNothingElse)
{
	TempDir dir;
	std::string folder = dir.path() + "/cfg/pendisplay", file = folder + "/2f52:6621@HDMI-1.conf";
	std::string mark = folder + "/mark";
	ProfileWatch w;
	std::string error;
	// Neither the folder nor the one above it is there yet: the watch
	// makes nothing, and follows them as they come.
	ASSERT_TRUE(w.watch(file, error)) << error;
	struct stat st;
	EXPECT_NE(stat((dir.path() + "/cfg").c_str(), &st), 0) << "nothing is made";
	profile::Profile p;
	p.rotation = profile::Rotation::left;
	ASSERT_TRUE(profile::save(file, p, error)) << error;
	pollfd made = {w.fd(), POLLIN, 0};
	ASSERT_EQ(poll(&made, 1, 5000), 1);
	EXPECT_TRUE(w.changed()) << "the folder above came";
	// Saved again, now that the folder is watched itself.
	ASSERT_TRUE(profile::save(file, p, error)) << error;
	EXPECT_TRUE(reported(w, mark)) << "saved: renamed over";
	std::ofstream(file) << "rotation = right\n";
	EXPECT_TRUE(reported(w, mark)) << "written in place";
	std::ofstream(folder + "/2f52:6621@DP-2.conf") << "rotation = right\n";
	EXPECT_FALSE(reported(w, mark)) << "another output's file";
	ASSERT_EQ(unlink(file.c_str()), 0);
	EXPECT_TRUE(reported(w, mark)) << "removed";
}

// A profile linked from elsewhere (a dotfile manager's): the watch follows
// the link to its target, where edits and saves happen, and follows the
// link anew when it is pointed elsewhere.
TEST(ProfileWatch, FollowsALinkedProfileToItsTarget)
{
	TempDir dir;
	std::string folder = dir.path() + "/cfg/pendisplay", file = folder + "/2f52:6621@HDMI-1.conf";
	std::string dotfiles = dir.path() + "/dotfiles", target = dotfiles + "/pen.conf", other = dotfiles + "/other.conf";
	std::string mark = folder + "/mark", error;
	ASSERT_TRUE(profile::make_folders(folder, error)) << error;
	ASSERT_TRUE(profile::make_folders(dotfiles, error)) << error;
	std::ofstream(target) << "rotation = left\n";
	std::ofstream(other) << "rotation = right\n";
	ASSERT_EQ(symlink("../../dotfiles/pen.conf", file.c_str()), 0);
	ProfileWatch w;
	ASSERT_TRUE(w.watch(file, error)) << error;
	std::ofstream(target) << "rotation = inverted\n";
	EXPECT_TRUE(reported(w, mark)) << "the target written in place";
	profile::Profile p;
	p.rotation = profile::Rotation::right;
	ASSERT_TRUE(profile::save(file, p, error)) << error;
	EXPECT_TRUE(reported(w, mark)) << "saved through the link";
	ASSERT_EQ(unlink(file.c_str()), 0);
	ASSERT_EQ(symlink(other.c_str(), file.c_str()), 0);
	EXPECT_TRUE(reported(w, mark)) << "the link pointed elsewhere";
	std::ofstream(target) << "rotation = left\n";
	EXPECT_FALSE(reported(w, mark)) << "the old target is no longer the profile";
	std::ofstream(other) << "rotation = left\n";
	EXPECT_TRUE(reported(w, mark)) << "the new target written in place";
}
