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
