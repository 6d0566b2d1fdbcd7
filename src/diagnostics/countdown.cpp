// Countdown driven by the profiling timer: SIGPROF prints the counts left, then a fixed line.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

#include "driver_state.h"

namespace {

const char spent_line[] = "Sorry, time limit reached.\n";

// Formats "only N senconds left.\n" without stdio, which is not
// async-signal-safe. Returns the length.
size_t format_count(char *out, int count)
{
	const char head[] = "only ";
	const char tail[] = " senconds left.\n";
	char digits[12];
	size_t n = 0;
	unsigned v = count < 0 ? 0u - unsigned(count) : unsigned(count);
	do
		digits[n++] = char('0' + v % 10);
	while (v /= 10);

	size_t len = 0;
	memcpy(out, head, sizeof head - 1);
	len += sizeof head - 1;
	if (count < 0)
		out[len++] = '-';
	while (n > 0)
		out[len++] = digits[--n];
	memcpy(out + len, tail, sizeof tail - 1);
	return len + sizeof tail - 1;
}

void write_line(const char *line, size_t len)
{
	if (write(STDOUT_FILENO, line, len) < 0) {
		// Nowhere to report it from a signal handler.
	}
}

} // namespace

void timeout_info(int)
{
	int saved_errno = errno;
	// Test and decrement in one step: two deliveries on two threads never
	// print the same count or drive it below 0.
	std::atomic_ref<int> count(limit);
	int left = count.load();
	do {
		if (left == 0) {
			write_line(spent_line, sizeof spent_line - 1);
			errno = saved_errno;
			return;
		}
	} while (!count.compare_exchange_weak(left, left - 1));

	char line[40];
	write_line(line, format_count(line, left));
	errno = saved_errno;
}

void init_sigaction()
{
	struct sigaction act = {};
	act.sa_handler = timeout_info;
	sigemptyset(&act.sa_mask);
	act.sa_flags = 0;
	sigaction(SIGPROF, &act, nullptr);
}

void init_time()
{
	itimerval setting = {};
	setting.it_value.tv_usec = 1;
	setting.it_interval.tv_usec = 1024;
	setitimer(ITIMER_PROF, &setting, nullptr);
	printf("init_time\n");
	// The handler writes straight to the descriptor; flush so its first
	// line cannot overtake this one.
	fflush(stdout);
}
