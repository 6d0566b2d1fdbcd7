// The coordinate log's descriptor, open only while a line is written, never reaches a program spawned meanwhile.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "attached_pen.h"
#include "process_run.h"

using namespace std::chrono_literals;

extern char **environ;

namespace {

// Descriptors of this process that name path.
int descriptors_naming(const std::string &path)
{
	int n = 0;
	DIR *dir = opendir("/proc/self/fd");
	while (dirent *e = readdir(dir)) {
		char target[512];
		std::string link = std::string("/proc/self/fd/") + e->d_name;
		ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
		n += len > 0 && std::string(target, size_t(len)) == path;
	}
	closedir(dir);
	return n;
}

} // namespace

TEST(CoordinateLogHazards, AProgramSpawnedDuringTheWriteInheritsNoLog)
{
	TempDir dir;
	char saved[512];
	ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
	ASSERT_EQ(chdir(dir.path().c_str()), 0);
	AttachedPen d; // records the folder as the log's
	ASSERT_EQ(chdir(saved), 0);

	// so.log a full pipe: the library's write blocks with its descriptor
	// open, for as long as the test likes.
	std::string log = dir.path() + "/so.log";
	ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
	int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	int filler = open(log.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	ASSERT_GE(reader, 0);
	ASSERT_GE(filler, 0);
	char block[4096] = {};
	while (write(filler, block, sizeof block) > 0) {
	}
	close(filler);

	std::thread writer([] { save_time_debug(1, 2, 3); });
	for (int i = 0; i < 400 && descriptors_naming(log) < 2; i++)
		std::this_thread::sleep_for(5ms);
	EXPECT_EQ(descriptors_naming(log), 2) << "the library's write never started";

	std::string listing = dir.path() + "/listing";
	std::string script = "ls -l /proc/$$/fd/ > " + listing;
	char sh[] = "sh", dash_c[] = "-c";
	char *argv[] = {sh, dash_c, script.data(), nullptr};
	pid_t pid;
	ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
	EXPECT_EQ(wait_for_exit(pid), 0);

	// Drain until the library's line is through and its descriptor closed.
	for (int i = 0; i < 400 && descriptors_naming(log) > 1; i++) {
		while (read(reader, block, sizeof block) > 0) {
		}
		std::this_thread::sleep_for(5ms);
	}
	writer.join();
	close(reader);
	std::string seen = read_file(listing);
	ASSERT_NE(seen, "");
	EXPECT_EQ(seen.find("so.log"), std::string::npos) << seen;
}
