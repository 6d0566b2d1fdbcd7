// The guest from a checkout in a private folder: another user still reaches the programs the tests run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>

namespace {

constexpr unsigned nobody = 65534;

} // namespace

// The tests of permissions run the tool as nobody; a folder on its way that
// nobody may not enter gives exec's 126 in place of the tool's answer.
TEST(PrivateFolder, NobodyRunsTheProgram)
{
	char self[PATH_MAX] = {};
	ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
	fflush(nullptr);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		if (setgid(nobody) != 0 || setuid(nobody) != 0)
			_exit(125);
		execl(self, self, "--gtest_list_tests", static_cast<char *>(nullptr));
		_exit(126);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << self << " cannot be run by user nobody";
}
