// Stack of host listener records; the top one receives every pen sample.
#include <atomic>
#include <ctime>
#include <pthread.h>

#include "driver_state.h"

namespace {

constexpr int registry_capacity = 1024;

// Pushes and pops are serialised by this lock; the reader never takes it.
pthread_mutex_t writer_lock = PTHREAD_MUTEX_INITIALIZER;


thread_local bool on_reader_thread;

std::atomic_ref<int> size_ref() { return std::atomic_ref<int>(g_listerner_list.size); }

std::atomic_ref<tagLISTENER_GROUP *> slot_ref(int i)
{
	return std::atomic_ref<tagLISTENER_GROUP *>(g_listerner_list.slots[i]);
}

void wait_until_not_delivering(tagLISTENER_GROUP *listener)
{
	// Deliveries are short and removals rare: a light poll beats putting
	// a wake-up on the reader's per-report path.
	const timespec pause = {0, 20000};
	while (registry_delivering.load(std::memory_order_seq_cst) == listener)
		nanosleep(&pause, nullptr);
}

} // namespace

std::atomic<tagLISTENER_GROUP *> registry_delivering{nullptr};
std::atomic<tagLISTENER_GROUP *> registry_top{nullptr};

bool registry_push(tagLISTENER_GROUP *listener)
{
	pthread_mutex_lock(&writer_lock);
	int size = size_ref().load(std::memory_order_relaxed);
	bool stored = size < registry_capacity;
	if (stored) {
		slot_ref(size).store(listener, std::memory_order_release);
		size_ref().store(size + 1, std::memory_order_seq_cst);
		registry_top.store(listener, std::memory_order_seq_cst);
	}
	pthread_mutex_unlock(&writer_lock);
	return stored;
}

void registry_pop()
{
	tagLISTENER_GROUP *removed = nullptr;
	pthread_mutex_lock(&writer_lock);
	int size = size_ref().load(std::memory_order_relaxed);
	if (size > 1) {
		removed = slot_ref(size - 1).load(std::memory_order_relaxed);
		size_ref().store(size - 1, std::memory_order_seq_cst);
		// Sequentially consistent, like the reader's announcement: with
		// acquire and release alone each side could miss the other's
		// store, and the reader would call a removed record.
		registry_top.store(slot_ref(size - 2).load(std::memory_order_relaxed), std::memory_order_seq_cst);
	}
	pthread_mutex_unlock(&writer_lock);

	// The reader itself never waits: it is the delivery in progress.
	if (removed && !on_reader_thread)
		wait_until_not_delivering(removed);
}


void registry_enter_reader_thread()
{
	on_reader_thread = true;
}

void registry_reset_in_child()
{
	// A delivery the parent's reader had in progress never ends here.
	registry_delivering.store(nullptr, std::memory_order_relaxed);
	writer_lock = PTHREAD_MUTEX_INITIALIZER;
}

void appendListerner(tagLISTENER_GROUP *listener)
{
	registry_push(listener);
}

void removeListerner()
{
	registry_pop();
}

tagLISTENER_GROUP *takeListerner()
{
	int size = size_ref().load(std::memory_order_seq_cst);
	if (size <= 0)
		return nullptr;
	return slot_ref(size - 1).load(std::memory_order_acquire);
}

int GetListernerGroupSize()
{
	return size_ref().load(std::memory_order_acquire);
}
