// The reader benchmark on the real kernel's hidraw: the library, hidapi and a bare poll loop fed by three uhid pens.
//
// Emulated CPUs make absolute times meaningless: only the ratios between
// the three readers, measured in one run, are printed as figures.
#include <sys/prctl.h>

#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "kernel_devices.h"
#include "reader_streams.h"
#include "stub_xrandr.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Bench : ReaderStreams {
	kernel_hid::Bed bed;
	StubXrandr xrandr{bench_desktop};
	// The library attaches the lowest node with its ids: the first one.
	kernel_hid::UhidDevice *devices[3] = {&bed.hidraw(test_pen::vendor, test_pen::product), &bed.hidraw(0x1234, 0x0005),
					      &bed.hidraw(0x1234, 0x0006)};
	LibraryReader library{arrivals[0]};
	HidapiReader hidapi{devices[1]->path(), arrivals[1]};
	FloorReader floor{devices[2]->path(), arrivals[2]};

	Bench() { wait_for_reader_threads(); }

	void inject(int r, const test_pen::Bytes &report) override { devices[r]->inject(report); }
};

void latency(Bench &b, int reports)
{
	b.reset();
	prctl(PR_SET_TIMERSLACK, 1);
	auto next = Clock::now();
	for (int seq = 0; seq < reports; seq++) {
		next += 1ms;
		std::this_thread::sleep_until(next);
		b.inject_round(uint32_t(seq));
	}
	std::this_thread::sleep_for(100ms);
	double median[3], p99[3];
	long received[3];
	for (int r = 0; r < 3; r++) {
		std::vector<double> samples;
		for (int seq = 0; seq < reports; seq++)
			if (b.arrivals[r].at_ns[size_t(seq)] >= 0)
				samples.push_back(double(b.arrivals[r].at_ns[size_t(seq)] - b.sent[r][size_t(seq)]));
		Percentiles p = percentiles(samples);
		median[r] = p.median;
		p99[r] = p.p99;
		received[r] = p.count;
	}
	printf("\nlatency at 1 kHz, %d reports each, from the uhid write to the callback\n", reports);
	printf("  received: library %ld, hidapi %ld, floor %ld\n", received[0], received[1], received[2]);
	printf("  median ratios: library/floor %.2f, library/hidapi %.2f, hidapi/floor %.2f\n", median[0] / median[2],
	       median[0] / median[1], median[1] / median[2]);
	printf("  p99 ratios:    library/floor %.2f, library/hidapi %.2f, hidapi/floor %.2f\n", p99[0] / p99[2],
	       p99[0] / p99[1], p99[1] / p99[2]);
}

void idle_cpu(Bench &b, double seconds)
{
	IdleUsage u = idle_usage(b, seconds);
	const double *cpu = u.cpu_ns, *wakeups = u.wakeups;
	printf("\nidle over %.0f s with an idle device\n", seconds);
	printf("  CPU time ratio library/hidapi %.2f (the floor blocks: %.0f wake-ups a second against the "
	       "library's %.0f and hidapi's %.0f)\n",
	       cpu[0] / std::max(cpu[1], 1.0), wakeups[2], wakeups[0], wakeups[1]);
}

void throughput(Bench &b, double seconds)
{
	b.reset();
	auto start = Clock::now();
	auto end = start + std::chrono::duration<double>(seconds);
	uint32_t seq = 0;
	while (Clock::now() < end)
		b.inject_round(seq++ % uint32_t(max_samples));
	std::this_thread::sleep_for(200ms);
	printf("\nthroughput at full speed over %.0f s, each reader's share of the %u reports sent to it\n", seconds,
	       seq);
	printf("  library %.2f, hidapi %.2f, floor %.2f (hidraw drops what its 63-report queue cannot hold)\n",
	       double(b.arrivals[0].delivered) / seq, double(b.arrivals[1].delivered) / seq,
	       double(b.arrivals[2].delivered) / seq);
}

} // namespace

// reader_bench_guest [--quick]
int main(int argc, char **argv)
{
	// The host's thread is Qt's main thread, as in a Qt host.
	QThread::currentThread();
	bool quick = argc > 1 && !strcmp(argv[1], "--quick");
	Bench b;
	printf("readers side by side on three uhid pens of the guest's kernel: library, hidapi, floor\n");
	latency(b, quick ? 1000 : 5000);
	idle_cpu(b, quick ? 2 : 5);
	throughput(b, quick ? 1 : 2);
	fflush(stdout);
	// The library's reader runs until the process ends.
	_exit(0);
}
