// The calls a profile's save makes on files, recorded in the test's own process, with a failure planted on one.
#ifndef PENDISPLAY_TEST_PROFILE_FILE_CALLS_H
#define PENDISPLAY_TEST_PROFILE_FILE_CALLS_H

#include <string>
#include <vector>

// mkostemp, fsync, rename, renameat2 and unlink are interposed by the test
// program itself: a line a call, its paths as the kernel names them
// ("mkostemp PATH", "fsync PATH (N bytes)", "fsync FOLDER", "rename A B",
// "renameat2 A B", "unlink PATH"), ": REASON" after a call that failed.
namespace file_calls {

// Starts recording anew. fail: the call that fails (its name), the which-th
// of its name, with error as errno.
void record(const std::string &fail = "", int which = 1, int error = 0);
// Stops, and gives what was recorded.
std::vector<std::string> stop();

} // namespace file_calls

#endif
