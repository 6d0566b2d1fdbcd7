// Allocation interposer for benchmarks and tests: every allocation counts against the thread that made it.
#include "allocation_counter.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

// The exported malloc family adds one to a tally for the calling thread and then hands the request
// to glibc's own __libc_ entry points, so an interposed call does not land back in itself. Tallies
// live in a fixed static table, which needs no heap; a thread claims a slot with its id on its
// first counted call, and allocations_of looks that id up from any thread.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);

namespace {

struct Slot {
	std::atomic<pid_t> tid;
	std::atomic<long> count;
};
constexpr int slots = 256;
Slot table[slots];

thread_local pid_t my_tid;

void count()
{
	if (!my_tid)
		my_tid = pid_t(syscall(SYS_gettid));
	for (int i = 0; i < slots; i++) {
		pid_t t = table[i].tid.load(std::memory_order_relaxed);
		if (t == 0) {
			pid_t expected = 0;
			// Another thread may take the slot between the load and this exchange; expected then
			// holds that thread's id and the scan goes on.
			if (!table[i].tid.compare_exchange_strong(expected, my_tid) && expected != my_tid)
				continue;
			t = my_tid;
		}
		if (t == my_tid) {
			table[i].count.fetch_add(1, std::memory_order_relaxed);
			return;
		}
	}
}

} // namespace

long allocations_of(pid_t tid)
{
	for (Slot &s : table)
		if (s.tid == tid)
			return s.count;
	return 0;
}

extern "C" {

void *malloc(size_t n)
{
	count();
	return __libc_malloc(n);
}

void *calloc(size_t n, size_t size)
{
	count();
	return __libc_calloc(n, size);
}

void *realloc(void *p, size_t n)
{
	count();
	return __libc_realloc(p, n);
}

void *memalign(size_t align, size_t n)
{
	count();
	return __libc_memalign(align, n);
}

int posix_memalign(void **out, size_t align, size_t n)
{
	count();
	*out = __libc_memalign(align, n);
	return *out ? 0 : 12; // ENOMEM
}

void *aligned_alloc(size_t align, size_t n)
{
	count();
	return __libc_memalign(align, n);
}

} // extern "C"
