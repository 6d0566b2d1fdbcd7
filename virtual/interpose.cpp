// Interposed libc entry points: emulated descriptors go to the virtual devices, all others to libc.
//
// These run in forked children between fork and exec and in signal handlers,
// so the path for descriptors that are not ours takes no lock and never
// resolves a symbol: the table is lock-free and libc is looked up at load.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "device_state.h"

namespace virtual_hid {
namespace {

constexpr int table_size = 8192;
std::atomic<Connection *> table[table_size];
// Set when an emulated connection closes: a read on such a number that
// fails with EBADF read a closed descriptor.
std::atomic<bool> closed_mark[table_size];
std::atomic<long> stale_read_count;

struct Libc {
	int (*open)(const char *, int, ...);
	int (*open64)(const char *, int, ...);
	int (*open_2)(const char *, int);
	int (*open64_2)(const char *, int);
	int (*openat)(int, const char *, int, ...);
	int (*openat64)(int, const char *, int, ...);
	int (*openat_2)(int, const char *, int);
	int (*openat64_2)(int, const char *, int);
	int (*close)(int);
	int (*fcntl)(int, int, ...);
	int (*fcntl64)(int, int, ...);
	int (*dup)(int);
	int (*dup2)(int, int);
	int (*dup3)(int, int, int);
	int (*ioctl)(int, unsigned long, ...);
	ssize_t (*read)(int, void *, size_t);
	ssize_t (*read_chk)(int, void *, size_t, size_t);
	ssize_t (*write)(int, const void *, size_t);
	ssize_t (*readlink)(const char *, char *, size_t);
};
Libc libc;

template <typename F> void resolve(F &slot, const char *name)
{
	slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor(101))) void resolve_libc()
{
	if (libc.write)
		return;
	resolve(libc.open, "open");
	resolve(libc.open64, "open64");
	resolve(libc.open_2, "__open_2");
	resolve(libc.open64_2, "__open64_2");
	resolve(libc.openat, "openat");
	resolve(libc.openat64, "openat64");
	resolve(libc.openat_2, "__openat_2");
	resolve(libc.openat64_2, "__openat64_2");
	resolve(libc.close, "close");
	resolve(libc.fcntl, "fcntl");
	resolve(libc.fcntl64, "fcntl64");
	resolve(libc.dup, "dup");
	resolve(libc.dup2, "dup2");
	resolve(libc.dup3, "dup3");
	resolve(libc.ioctl, "ioctl");
	resolve(libc.read, "read");
	resolve(libc.read_chk, "__read_chk");
	resolve(libc.write, "write");
	resolve(libc.readlink, "readlink");
}

// Another library's constructor may call in before ours has run; that
// happens only while the process is still single-threaded.
inline const Libc &real()
{
	if (__builtin_expect(!libc.write, 0))
		resolve_libc();
	return libc;
}

int mode_arg(int flags, va_list ap)
{
	return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
}

bool ours(const char *path)
{
	if (!path || path[0] != '/')
		return false;
	if (void (*hook)(const char *) = unowned_open_hook.load(std::memory_order_acquire))
		hook(path);
	return owned_path(path);
}

// A device unplugged before its open returned (the preload refusing its
// recording at the first open) is not there: that open finds no device,
// as every later one does.
int open_ours(const char *path, int flags)
{
	int fd = virtual_open(path, flags);
	Connection *c = connection_of(fd);
	if (!c || !c->device->dead)
		return fd;
	table_remove(fd);
	real().close(fd);
	release(c);
	errno = ENOENT;
	return -1;
}

bool duplicates(int cmd)
{
	return cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC;
}

} // namespace

// A number the kernel has made a duplicate of an emulated connection names
// that connection too, as a duplicate shares the open file.
int adopt(int number, Connection *c)
{
	if (number < 0 || !c)
		return number;
	c->numbers++;
	if (!table_insert(number, c)) {
		release(c);
		real().close(number);
		errno = EMFILE;
		return -1;
	}
	return number;
}

// One number of the connection is gone; the last one closes the file.
void release(Connection *c)
{
	if (c && --c->numbers == 0)
		virtual_close(c);
}

bool table_insert(int fd, Connection *c)
{
	if (fd < 0 || fd >= table_size)
		return false;
	closed_mark[fd].store(false, std::memory_order_relaxed);
	table[fd].store(c, std::memory_order_release);
	return true;
}

Connection *table_remove(int fd)
{
	if (fd < 0 || fd >= table_size)
		return nullptr;
	Connection *c = table[fd].exchange(nullptr, std::memory_order_acq_rel);
	if (c)
		closed_mark[fd].store(true, std::memory_order_relaxed);
	return c;
}

Connection *connection_of(int fd)
{
	if (fd < 0 || fd >= table_size)
		return nullptr;
	return table[fd].load(std::memory_order_acquire);
}

long stale_reads()
{
	return stale_read_count.load();
}

ssize_t note_plain_read(int fd, ssize_t result)
{
	if (result < 0 && errno == EBADF && fd >= 0 && fd < table_size && closed_mark[fd].load())
		stale_read_count++;
	return result;
}

bool is_virtual(int fd)
{
	return connection_of(fd) != nullptr;
}

int real_close(int fd)
{
	return real().close(fd);
}

ssize_t real_read(int fd, void *buf, size_t n)
{
	return real().read(fd, buf, n);
}

} // namespace virtual_hid

using namespace virtual_hid;

extern "C" {

int open(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	int mode = mode_arg(flags, ap);
	va_end(ap);
	return ours(path) ? open_ours(path, flags) : real().open(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	int mode = mode_arg(flags, ap);
	va_end(ap);
	return ours(path) ? open_ours(path, flags) : real().open64(path, flags, mode);
}

int __open_2(const char *path, int flags)
{
	return ours(path) ? open_ours(path, flags) : real().open_2(path, flags);
}

int __open64_2(const char *path, int flags)
{
	return ours(path) ? open_ours(path, flags) : real().open64_2(path, flags);
}

int openat(int dirfd, const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	int mode = mode_arg(flags, ap);
	va_end(ap);
	return ours(path) ? open_ours(path, flags) : real().openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	int mode = mode_arg(flags, ap);
	va_end(ap);
	return ours(path) ? open_ours(path, flags) : real().openat64(dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char *path, int flags)
{
	return ours(path) ? open_ours(path, flags) : real().openat_2(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags)
{
	return ours(path) ? open_ours(path, flags) : real().openat64_2(dirfd, path, flags);
}

int close(int fd)
{
	Connection *c = table_remove(fd);
	int rc = real().close(fd);
	release(c);
	return rc;
}

int fcntl(int fd, int cmd, ...)
{
	va_list ap;
	va_start(ap, cmd);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	int rc = real().fcntl(fd, cmd, arg);
	return duplicates(cmd) ? adopt(rc, connection_of(fd)) : rc;
}

int fcntl64(int fd, int cmd, ...)
{
	va_list ap;
	va_start(ap, cmd);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	int rc = real().fcntl64(fd, cmd, arg);
	return duplicates(cmd) ? adopt(rc, connection_of(fd)) : rc;
}

int dup(int fd) noexcept
{
	return adopt(real().dup(fd), connection_of(fd));
}

// The kernel closes what the target named, then makes it a duplicate.
static int replace_number(int rc, int fd, int target)
{
	if (rc < 0 || fd == target)
		return rc;
	release(table_remove(target));
	return adopt(rc, connection_of(fd));
}

int dup2(int fd, int target) noexcept
{
	return replace_number(real().dup2(fd, target), fd, target);
}

int dup3(int fd, int target, int flags) noexcept
{
	return replace_number(real().dup3(fd, target, flags), fd, target);
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
	va_list ap;
	va_start(ap, request);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	Connection *c = connection_of(fd);
	return c ? virtual_ioctl(c, request, arg) : real().ioctl(fd, request, arg);
}

ssize_t read(int fd, void *buf, size_t n)
{
	Connection *c = connection_of(fd);
	if (c)
		return virtual_read(c, fd, buf, n);
	return note_plain_read(fd, real().read(fd, buf, n));
}

ssize_t __read_chk(int fd, void *buf, size_t n, size_t buflen)
{
	if (n > buflen)
		abort();
	Connection *c = connection_of(fd);
	if (c)
		return virtual_read(c, fd, buf, n);
	return note_plain_read(fd, real().read_chk(fd, buf, n, buflen));
}

ssize_t write(int fd, const void *buf, size_t n)
{
	Connection *c = connection_of(fd);
	return c ? virtual_write(c, buf, n) : real().write(fd, buf, n);
}

} // extern "C"

// /proc/self/fd/N of an emulated connection names its node, as for a real one.
extern "C" ssize_t readlink(const char *path, char *buf, size_t size) noexcept
{
	const char prefix[] = "/proc/self/fd/";
	if (strncmp(path, prefix, sizeof prefix - 1) == 0) {
		Connection *c = connection_of(atoi(path + sizeof prefix - 1));
		if (c) {
			const std::string &node = c->device->path;
			size_t n = std::min(size, node.size());
			memcpy(buf, node.data(), n);
			return ssize_t(n);
		}
	}
	return real().readlink(path, buf, size);
}
