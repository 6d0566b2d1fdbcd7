// The timeouts of the process's poll system calls on emulated connections, seen through seccomp's user notification.
//
// The library's reader makes its poll as a bare system call, past libc and
// so past the interposer: only the kernel sees every one. A filter hands
// each poll to a watcher thread, which notes the timeout and lets the call
// go on unchanged.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "device_state.h"

namespace virtual_hid {
namespace {

// Enough for the tests; later polls are let through unnoted.
constexpr size_t kept_timeouts = 4096;

// The watcher outlives every destructor at exit, so its state is never freed.
struct Watch {
	std::mutex lock;
	std::condition_variable noted;
	std::vector<int> timeouts;
	// The filter's listener: -1 before, -2 while the filter is being made.
	int listener = -1;
	std::condition_variable listener_ready;
};
Watch &state = *new Watch;

// The pollfd array is the caller's, in this process, but read as another
// process's would be: the caller's pointer may be anything, and the
// sanitizers count another thread's stack frame as out of bounds.
bool on_emulated_connection(uint64_t address, uint64_t count)
{
	pollfd fds[64];
	iovec here = {fds, sizeof(pollfd) * std::min<uint64_t>(count, 64)};
	iovec there = {reinterpret_cast<void *>(address), here.iov_len};
	ssize_t n = here.iov_len ? process_vm_readv(getpid(), &here, 1, &there, 1, 0) : 0;
	for (ssize_t i = 0; i < n / ssize_t(sizeof(pollfd)); i++)
		if (is_virtual(fds[i].fd))
			return true;
	return false;
}

// The watcher thread: started before the filter exists, so its own calls
// never come back to it. It lives as long as the process, since a filtered
// poll with no one listening fails with ENOSYS.
void watch(int listener)
{
	for (;;) {
		seccomp_notif request = {};
		if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) < 0)
			continue;
		if (on_emulated_connection(request.data.args[0], request.data.args[1])) {
			std::lock_guard<std::mutex> hold(state.lock);
			if (state.timeouts.size() < kept_timeouts)
				state.timeouts.push_back(int(request.data.args[2]));
			state.noted.notify_all();
		}
		seccomp_notif_resp response = {};
		response.id = request.id;
		response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
		ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
	}
}

int install_filter()
{
	sock_filter code[] = {
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_poll, 0, 1),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	sock_fprog program = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) < 0)
		return -1;
	return int(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

} // namespace

bool watch_polls()
{
	std::unique_lock<std::mutex> hold(state.lock);
	if (state.listener >= 0)
		return true;
	// The watcher must exist before the filter; it waits for the listener.
	state.listener = -2;
	std::thread watcher([] {
		std::unique_lock<std::mutex> wait(state.lock);
		state.listener_ready.wait(wait, [] { return state.listener != -2; });
		int fd = state.listener;
		wait.unlock();
		if (fd >= 0)
			watch(fd);
	});
	state.listener = install_filter();
	bool watching = state.listener >= 0;
	state.listener_ready.notify_all();
	hold.unlock();
	if (!watching) {
		watcher.join();
		return false;
	}
	watcher.detach();
	return true;
}

std::vector<int> poll_timeouts(size_t count, int timeout_ms)
{
	std::unique_lock<std::mutex> hold(state.lock);
	state.noted.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return state.timeouts.size() >= count; });
	return state.timeouts;
}

} // namespace virtual_hid
