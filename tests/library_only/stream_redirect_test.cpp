// The standard-output redirect that tests, benchmarks, fuzzers and the tool share.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "output_capture.h"
#include "stream_redirect.h"
#include "stub_xrandr.h"

namespace {

int open_descriptors()
{
	int n = 0;
	DIR *d = opendir("/proc/self/fd");
	while (readdir(d))
		n++;
	closedir(d);
	return n;
}

} // namespace

// Buffered lines land on the side they were printed on, nested redirects
// unwind in order, and nothing stays open afterwards.
TEST(StreamRedirect, NestsAndPutsEverythingBack)
{
	TempDir dir;
	std::string outer_path = dir.path() + "/outer", inner_path = dir.path() + "/inner";
	int before = open_descriptors();
	OutputCapture original;
	printf("to the original ");
	{
		StreamRedirect outer(1, outer_path.c_str(), O_CREAT);
		ASSERT_TRUE(outer.active());
		printf("to outer ");
		{
			StreamRedirect inner(1, inner_path.c_str(), O_CREAT);
			printf("to inner ");
			std::string past = "past inner ";
			ASSERT_EQ(write(inner.saved(), past.data(), past.size()), ssize_t(past.size()));
		}
		printf("outer again ");
		outer.restore();
		outer.restore();
		EXPECT_FALSE(outer.active());
		printf("original again");
	}
	EXPECT_EQ(original.text(), "to the original original again");
	EXPECT_EQ(read_file(outer_path), "to outer past inner outer again ");
	EXPECT_EQ(read_file(inner_path), "to inner ");
	EXPECT_EQ(open_descriptors(), before);
}

TEST(StreamRedirect, SilencedStdoutAndAnUnopenablePath)
{
	OutputCapture original;
	{
		SilencedStdout quiet;
		EXPECT_TRUE(quiet.active());
		printf("gone\n");
	}
	{
		StreamRedirect nowhere(1, "/nonexistent/dir/file");
		EXPECT_FALSE(nowhere.active());
		printf("kept\n");
	}
	EXPECT_EQ(original.text(), "kept\n");
}

// The kept original is not handed to the commands the library runs.
TEST(StreamRedirect, TheSavedDescriptorIsCloseOnExec)
{
	SilencedStdout quiet;
	ASSERT_TRUE(quiet.active());
	EXPECT_TRUE(fcntl(quiet.saved(), F_GETFD) & FD_CLOEXEC);
}
