// The tool's output files: checked before a watch starts, every write and the close checked after.
#include "cli/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


// Opens the tool's output files and hands a failed call back as its errno text, on stderr or in
// the caller's error string. The probe opens without O_TRUNC, so an existing file keeps its
// content until open_recording or write_whole_file empties it.
bool check_writable(const char *command, const std::string &path)
{
	struct stat st;
	bool existed = stat(path.c_str(), &st) == 0;
	if (existed && S_ISDIR(st.st_mode)) {
		fprintf(stderr, "%s: cannot write %s: %s\n", command, path.c_str(), strerror(EISDIR));
		return false;
	}
	// Non-blocking: a FIFO nobody reads fails here instead of hanging.
	int f = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
	if (f < 0) {
		fprintf(stderr, "%s: cannot write %s: %s\n", command, path.c_str(), strerror(errno));
		return false;
	}
	close(f);
	// Only a path that stat did not find is removed again; a file that was there before stays.
	if (!existed)
		unlink(path.c_str());
	return true;
}

int open_recording(const std::string &path)
{
	int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (f < 0)
		fprintf(stderr, "watch: cannot write %s: %s\n", path.c_str(), strerror(errno));
	return f;
}

bool write_whole_file(const std::string &path, const char *data, size_t size, std::string &error)
{
	int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (f < 0) {
		error = strerror(errno);
		return false;
	}
	size_t done = 0;
	while (done < size) {
		ssize_t n = write(f, data + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		// A write that returns 0 sets no errno, so EIO is reported for it.
		if (n <= 0) {
			error = strerror(n < 0 ? errno : EIO);
			close(f);
			return false;
		}
		done += size_t(n);
	}
	if (close(f) != 0) {
		error = strerror(errno);
		return false;
	}
	return true;
}
