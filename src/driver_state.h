// Internal glue between the library's units: shared-state access and hidden helpers.
#ifndef PENDISPLAY_DRIVER_STATE_H
#define PENDISPLAY_DRIVER_STATE_H

#include <atomic>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

#include "pendisplay_diag.h"

// fd and the geometry stay plain global symbols for the host; inside the
// library every access goes through these so the reader never sees a torn
// or racy value.
inline int load_fd() { return std::atomic_ref<int>(fd).load(std::memory_order_acquire); }
inline long load_geometry(long &v) { return std::atomic_ref<long>(v).load(std::memory_order_relaxed); }
inline void store_geometry(long &v, long value) { std::atomic_ref<long>(v).store(value, std::memory_order_relaxed); }

// A host that closed its standard streams gets descriptors 0 to 2 from the
// next opens; a device or pipe kept there would receive the progress lines.
// Moves such a descriptor to 3 or above, close-on-exec. Returns the number
// to use, or -1 (the original closed) when no number is free.
inline int keep_off_stdio(int desc)
{
	if (desc < 0 || desc > STDERR_FILENO)
		return desc;
	int moved = fcntl(desc, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	close(desc);
	return moved;
}

// Host-side bodies of the exports.
int attach_device();
int fill_device_info(tagDEVICE_INFO *info);
void send_mode_command(int flag);

// Resets, in a child that forked without exec, the state that waits for a
// reader thread: the child has none.
void attach_reset_in_child();
void handover_reset_in_child();
void registry_reset_in_child();
void working_directory_reset_in_child();

// Listener registry.
bool registry_push(tagLISTENER_GROUP *listener);
void registry_pop();

// The record whose callback the reader is running or about to run; a pop on
// another thread waits until the reader has moved off the popped record.
extern std::atomic<tagLISTENER_GROUP *> registry_delivering;
// The top record, or null while the registry is empty: kept beside slots and
// size by every push and pop, so that the reader takes it with one load.
extern std::atomic<tagLISTENER_GROUP *> registry_top;

// Announces the top record, then checks it is still the top. A pop that
// lands after the check sees the announcement and waits for the delivery to
// end. Both sides are sequentially consistent: with acquire and release
// alone each could miss the other's store (store buffering).
inline tagLISTENER_GROUP *registry_begin_delivery()
{
	for (;;) {
		tagLISTENER_GROUP *top = registry_top.load(std::memory_order_seq_cst);
		if (!top)
			return nullptr;
		registry_delivering.store(top, std::memory_order_seq_cst);
		if (registry_top.load(std::memory_order_seq_cst) == top)
			return top;
	}
}

inline void registry_end_delivery()
{
	registry_delivering.store(nullptr, std::memory_order_release);
}
void registry_enter_reader_thread();

// Descriptor hand-over between the attach and the reader.
int reader_acquire_fd();
void reader_release_fd();
void publish_fd(int new_fd);

// Working directory recorded by the attach, read by the coordinate log.
void publish_working_directory();
void copy_working_directory(char *out, size_t size);

#endif
