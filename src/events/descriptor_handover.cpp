// Hand-over of the attached descriptor between a re-attach and the reader's cycle.
#include <atomic>
#include <ctime>
#include <unistd.h>

#include "driver_state.h"

namespace {

// The descriptor the reader's current cycle waits on or reads from, or -1.
std::atomic<int> reader_in_use{-1};

std::atomic_ref<int> fd_ref() { return std::atomic_ref<int>(fd); }

} // namespace

int reader_acquire_fd()
{
	// Announce, then confirm it is still the published one; a replacement
	// that lands after the confirmation sees the announcement and waits.
	for (;;) {
		int current = fd_ref().load(std::memory_order_seq_cst);
		reader_in_use.store(current, std::memory_order_seq_cst);
		if (fd_ref().load(std::memory_order_seq_cst) == current)
			return current;
	}
}

void reader_release_fd()
{
	reader_in_use.store(-1, std::memory_order_release);
}

void publish_fd(int new_fd)
{
	int old = fd_ref().exchange(new_fd, std::memory_order_seq_cst);
	if (old < 0 || old == new_fd)
		return;

	// The reader's cycle lasts at most about a millisecond of waiting plus
	// one read, and it never holds the descriptor across the callback.
	const timespec pause = {0, 50000};
	while (reader_in_use.load(std::memory_order_seq_cst) == old)
		nanosleep(&pause, nullptr);
	close(old);
}

void handover_reset_in_child()
{
	// The parent's reader may have been inside a cycle; the child has none.
	reader_in_use.store(-1, std::memory_order_relaxed);
}
