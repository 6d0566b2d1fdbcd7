// The calls a profile's save makes on files: interposed here, recorded in order, one made to fail on demand.
#include "file_calls.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// This state is shared by the wrappers below, and no lock guards it. While armed is false a
// wrapper hands its call straight on and leaves the rest untouched.
bool armed = false;
std::string failing;
int failing_which = 0, failing_errno = 0;
std::map<std::string, int> seen;
std::vector<std::string> calls;

// RTLD_NEXT looks past this program for the C library's function. A plain lookup could find the
// wrapper itself, which would then call itself without end.
template <typename F> F next(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Whether this call is the planted failure; counts the calls of its name.
bool planted(const char *name)
{
	// The count goes up before it is compared, so which starts at 1: with "fsync" and 2 the first
	// fsync counts 1 and runs, the second counts 2 and fails.
	return ++seen[name] == failing_which && failing == name;
}

std::string described(int fd)
{
	char link[64], path[PATH_MAX];
	snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	// readlink writes no terminating zero, so the text is cut by the length it returns.
	ssize_t n = readlink(link, path, sizeof path - 1);
	std::string text = n > 0 ? std::string(path, size_t(n)) : "?";
	struct stat st;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
		text += " (" + std::to_string(st.st_size) + " bytes)";
	return text;
}

// Takes errno as a value and puts it back last, since building the text and storing it may change
// errno before the caller reads it.
int noted(const std::string &call, int rc, int error)
{
	calls.push_back(rc < 0 ? call + ": " + strerror(error) : call);
	errno = error;
	return rc;
}

} // namespace

namespace file_calls {

void record(const std::string &fail, int which, int error)
{
	calls.clear();
	seen.clear();
	failing = fail;
	failing_which = which;
	failing_errno = error;
	armed = true;
}

std::vector<std::string> stop()
{
	armed = false;
	return calls;
}

} // namespace file_calls

extern "C" {

int mkostemp(char *name, int flags)
{
	static auto real = next<int (*)(char *, int)>("mkostemp");
	if (!armed)
		return real(name, flags);
	// A planted failure never reaches the real call, so the name recorded still ends in its
	// XXXXXX.
	if (planted("mkostemp"))
		return noted(std::string("mkostemp ") + name, -1, failing_errno);
	int rc = real(name, flags);
	return noted(std::string("mkostemp ") + name, rc, errno);
}

int fsync(int fd)
{
	static auto real = next<int (*)(int)>("fsync");
	if (!armed)
		return real(fd);
	// Described before the flush, so the size is that of the file as it is handed to fsync.
	std::string call = "fsync " + described(fd);
	if (planted("fsync"))
		return noted(call, -1, failing_errno);
	int rc = real(fd);
	return noted(call, rc, errno);
}

int rename(const char *from, const char *to) noexcept
{
	static auto real = next<int (*)(const char *, const char *)>("rename");
	if (!armed)
		return real(from, to);
	std::string call = std::string("rename ") + from + " " + to;
	if (planted("rename"))
		return noted(call, -1, failing_errno);
	int rc = real(from, to);
	return noted(call, rc, errno);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags) noexcept
{
	static auto real = next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
	if (!armed)
		return real(from_dir, from, to_dir, to, flags);
	std::string call = std::string("renameat2 ") + from + " " + to;
	if (planted("renameat2"))
		return noted(call, -1, failing_errno);
	int rc = real(from_dir, from, to_dir, to, flags);
	return noted(call, rc, errno);
}

int unlink(const char *path) noexcept
{
	static auto real = next<int (*)(const char *)>("unlink");
	if (!armed)
		return real(path);
	std::string call = std::string("unlink ") + path;
	if (planted("unlink"))
		return noted(call, -1, failing_errno);
	int rc = real(path);
	return noted(call, rc, errno);
}

} // extern "C"
