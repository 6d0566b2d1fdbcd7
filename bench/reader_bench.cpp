// Reader benchmark: the library, hidapi and a bare poll loop, side by side on the same streams.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "allocation_counter.h"
#include "pendisplay.h"
#include "latency_plot.h"
#include "reader_streams.h"
#include "readers.h"
#include "stream_redirect.h"
#include "dummy_x.h"
#include "stub_xrandr.h"
#include "virtual_digitizer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {


// Member order matters: the bed, the stub xrandr and the devices must exist before the readers,
// whose constructors open the nodes or look for the device. The stamps live in the base class, so
// they are built before any reader thread can write to them.
struct Bench : ReaderStreams {
	virtual_hid::Bed bed;
	StubXrandr xrandr{bench_desktop};
	virtual_hid::Hidraw devices[3] = {bed.hidraw(0, test_pen::vendor, test_pen::product), bed.hidraw(5, 0x1234, 0x0005),
					  bed.hidraw(6, 0x1234, 0x0006)};
	LibraryReader library{arrivals[0]};
	HidapiReader hidapi{"/dev/hidraw5", arrivals[1]};
	FloorReader floor{"/dev/hidraw6", arrivals[2]};

	Bench()
	{
		wait_for_reader_threads();
		// The library's reader makes itself known with its first delivery.
		for (uint32_t seq = 0; !arrivals[0].tid; seq++) {
			devices[0].inject(test_pen::report(uint16_t(seq), 0, 0));
			std::this_thread::sleep_for(2ms);
		}
	}

	pid_t reader_tid(int r) const { return arrivals[r].tid; }

	void inject(int r, const test_pen::Bytes &report) override { devices[r].inject(report); }
};

// The text goes into the JSON file unquoted, as a number with three decimals: 12.34567 becomes
// 12.346.
std::string json_number(double v)
{
	char s[32];
	snprintf(s, sizeof s, "%.3f", v);
	return s;
}

// Sorted by key, so the file's order doesn't depend on the order of the measurements; recording a
// key again replaces its value.
std::map<std::string, std::string> figures; // for the JSON file

void record(const std::string &key, double value)
{
	figures[key] = json_number(value);
}

pid_t gettid_now()
{
	return pid_t(syscall(SYS_gettid));
}

// The CPUs this process may use, in order.
std::vector<int> usable_cpus()
{
	cpu_set_t set;
	sched_getaffinity(0, sizeof set, &set);
	std::vector<int> cpus;
	for (int c = 0; c < CPU_SETSIZE; c++)
		if (CPU_ISSET(c, &set))
			cpus.push_back(c);
	return cpus;
}

// Filled during static initialisation, before main pins anything. Taken later, from a pinned
// thread, it would hold just that thread's CPU, and unpin could not restore the full set.
const std::vector<int> all_cpus = usable_cpus();

// Takes a kernel thread id, not a pthread_t, so the feeder can move the reader threads as well as
// itself.
void pin(pid_t tid, int cpu)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	CPU_SET(cpu, &set);
	sched_setaffinity(tid, sizeof set, &set);
}

void unpin(pid_t tid)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	for (int c : all_cpus)
		CPU_SET(c, &set);
	sched_setaffinity(tid, sizeof set, &set);
}

// Call it from the thread that was pinned as feeder, because it releases the caller along with the
// three readers.
void unpin_all(Bench &b)
{
	unpin(gettid_now());
	for (int r = 0; r < 3; r++)
		unpin(b.reader_tid(r));
}

// Sorts its own copy. An even count gives the upper of the two middle values: of six, the fourth.
double median_of(std::vector<double> v)
{
	if (v.empty())
		return 0;
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

// One run at 1 kHz: each 1 ms slot gives every reader one report, a third
// of a slot apart and in a rotating order, each stamped just before its
// send. Adds each reader's samples (us) and returns its median.
void paced_run(Bench &b, int reports, std::vector<double> (&samples)[3], double (&median)[3])
{
	// Clears the last run's stamps, which would otherwise be taken for arrivals of this one.
	// Reports must not exceed max_samples, as send() indexes by sequence number.
	b.reset();
	// Lets this thread's sleeps end within about a nanosecond of slack instead of the usual 50 us,
	// which would blur the spacing within a slot.
	prctl(PR_SET_TIMERSLACK, 1);
	const auto third = std::chrono::microseconds(333);
	auto slot = Clock::now() + 5ms;
	for (int seq = 0; seq < reports; seq++, slot += 1ms) {
		for (int k = 0; k < 3; k++) {
			// Slot 4 serves readers 1, 2, 0 at 0, 333 and 666 us, so over three slots each reader
			// has every position once.
			int r = (seq + k) % 3;
			// Sleeping until absolute times keeps a late wake-up from shifting all later slots.
			std::this_thread::sleep_until(slot + k * third);
			b.send(r, uint32_t(seq));
		}
	}
	// Leaves the last reports time to arrive before the stamps are read.
	std::this_thread::sleep_for(50ms);
	for (int r = 0; r < 3; r++) {
		std::vector<double> run;
		// An arrival still at -1 was never delivered and is left out, so losses show in the count,
		// not in the latency. A difference of 45200 ns becomes 45.2 us.
		for (int seq = 0; seq < reports; seq++)
			if (b.arrivals[r].at_ns[size_t(seq)] >= 0)
				run.push_back(double(b.arrivals[r].at_ns[size_t(seq)] - b.sent[r][size_t(seq)]) / 1000);
		median[r] = median_of(run);
		// Appends rather than replaces, so a caller passing the same vectors again pools its runs.
		samples[r].insert(samples[r].end(), run.begin(), run.end());
	}
}

void print_percentiles(std::vector<double> (&samples)[3], const std::string &key)
{
	printf("  %-8s %10s %10s %10s %10s\n", "reader", "median", "p99", "p99.9", "received");
	for (int r = 0; r < 3; r++) {
		Percentiles p = percentiles(samples[r]);
		printf("  %-8s %10.1f %10.1f %10.1f %10ld\n", reader_names[r], p.median, p.p99, p.p999, p.count);
		record(key + "_median_us." + reader_names[r], p.median);
		record(key + "_p99_us." + reader_names[r], p.p99);
		record(key + "_p999_us." + reader_names[r], p.p999);
	}
}

// A pen's interrupt wakes the reader on its own idle CPU: the feeder and
// each reader get CPUs of their own, a different set on every run.
void latency(Bench &b, int runs, int reports, std::vector<double> (&samples)[3])
{
	pid_t feeder = gettid_now();
	size_t n = all_cpus.size();
	// Returning here leaves the samples empty, and the plot then has a grid but no curves.
	if (n < 4) {
		printf("\nlatency, pinned: needs 4 CPUs, this machine has %zu\n", n);
		return;
	}
	printf("\nlatency at 1 kHz, feeder and each reader pinned to CPUs of their own, rotated;\n"
	       "%d runs of %d reports each, from just before the send to the callback (us)\n",
	       runs, reports);
	printf("  %-4s %-11s %9s %9s %9s %15s %16s\n", "run", "cpus f/l/h/p", reader_names[0], reader_names[1], reader_names[2],
	       "library/floor", "library/hidapi");
	std::vector<double> over_floor, over_hidapi;
	for (int run = 0; run < runs; run++) {
		// Each run moves on by four CPUs and wraps round: with six usable ones, run 0 takes
		// entries 0, 1, 2, 3 and run 1 takes 4, 5, 0, 1.
		size_t base = size_t(run) * 4;
		int cpu[4];
		for (int k = 0; k < 4; k++)
			cpu[k] = all_cpus[(base + size_t(k)) % n];
		pin(feeder, cpu[0]);
		// Entry 0 belongs to the feeder, so reader r takes entry r + 1.
		for (int r = 0; r < 3; r++)
			pin(b.reader_tid(r), cpu[r + 1]);
		// Gives the threads time to settle on their new CPUs before the first stamp.
		std::this_thread::sleep_for(20ms);
		double median[3];
		paced_run(b, reports, samples, median);
		// Dividing within a run compares readers under the same conditions; the median of these
		// ratios then keeps one odd run from deciding the result.
		over_floor.push_back(median[0] / median[2]);
		over_hidapi.push_back(median[0] / median[1]);
		char cpus[32];
		snprintf(cpus, sizeof cpus, "%d/%d/%d/%d", cpu[0], cpu[1], cpu[2], cpu[3]);
		printf("  %-4d %-11s %9.1f %9.1f %9.1f %15.2f %16.2f\n", run + 1, cpus, median[0], median[1], median[2],
		       over_floor.back(), over_hidapi.back());
	}
	// The later measurements expect threads free to move, so pinning must not outlast this one.
	unpin_all(b);
	printf("  all runs pooled:\n");
	print_percentiles(samples, "latency");
	double f = median_of(over_floor), h = median_of(over_hidapi);
	printf("  median of the per-run ratios: library/floor %.2f, library/hidapi %.2f\n", f, h);
	record("latency_median_ratio.library_over_floor", f);
	record("latency_median_ratio.library_over_hidapi", h);
}

// Feeder and readers on one CPU: the hand-off is the software path alone.
void latency_same_cpu(Bench &b, int reports)
{
	pid_t feeder = gettid_now();
	int cpu = all_cpus.back();
	pin(feeder, cpu);
	for (int r = 0; r < 3; r++)
		pin(b.reader_tid(r), cpu);
	std::this_thread::sleep_for(20ms);
	// Kept apart from the caller's samples, so the plot shows the pinned runs on separate CPUs
	// alone.
	std::vector<double> samples[3];
	double median[3];
	paced_run(b, reports, samples, median);
	unpin_all(b);
	printf("\nlatency at 1 kHz, feeder and readers all on CPU %d (the software path), %d reports (us)\n", cpu,
	       reports);
	print_percentiles(samples, "same_cpu_latency");
	printf("  ratios of medians: library/floor %.2f, library/hidapi %.2f\n", median[0] / median[2],
	       median[0] / median[1]);
	record("same_cpu_latency_median_ratio.library_over_floor", median[0] / median[2]);
	record("same_cpu_latency_median_ratio.library_over_hidapi", median[0] / median[1]);
}

void idle_cpu(Bench &b, double seconds, bool with_device)
{
	IdleUsage u = idle_usage(b, seconds);
	const char *what = with_device ? "idle_device" : "no_device";
	printf("\nidle over %.0f s, %s: %% of a core, wake-ups a second\n", seconds,
	       with_device ? "with an idle device" : "with no device attached");
	for (int r = 0; r < 3; r++) {
		// Without a device just the library's row means anything; the other two readers still hold
		// their own nodes open.
		if (!with_device && r > 0) {
			printf("  %-8s %10s %10s  (needs an open device)\n", reader_names[r], "-", "-");
			continue;
		}
		// CPU time over wall time: 50000000 ns in 10 s is 0.5 % of a core.
		double cpu = 100.0 * u.cpu_ns[r] / (seconds * 1e9);
		double wakeups = u.wakeups[r];
		printf("  %-8s %9.2f%% %10.0f\n", reader_names[r], cpu, wakeups);
		record(std::string("idle_cpu_percent.") + what + "." + reader_names[r], cpu);
		record(std::string("idle_wakeups_per_s.") + what + "." + reader_names[r], wakeups);
	}
}

void throughput(Bench &b, double seconds)
{
	b.reset();
	long injected = 0;
	auto end = Clock::now() + std::chrono::duration<double>(seconds);
	auto start = Clock::now();
	uint32_t seq = 0;
	while (Clock::now() < end) {
		// The number wraps at max_samples because send() uses it as an index. Reused numbers
		// overwrite old stamps, which does no harm here, as the rate comes from the delivered
		// count.
		b.inject_round(seq++ % uint32_t(max_samples));
		injected++;
		// Gives the readers a chance to run now and then, in case the feeder shares a CPU with
		// them.
		if (injected % 32 == 0)
			std::this_thread::yield();
	}
	// Reports still queued are delivered during this wait and counted, so the elapsed time
	// includes it too.
	std::this_thread::sleep_for(100ms);
	double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
	printf("\nthroughput at full speed over %.0f s (reports a second delivered)\n", seconds);
	for (int r = 0; r < 3; r++) {
		double rate = double(b.arrivals[r].delivered) / elapsed;
		printf("  %-8s %10.0f   (%ld injected, %ld dropped by a full socket)\n", reader_names[r], rate, injected,
		       b.devices[r].counters().dropped);
		record(std::string("throughput_per_s.") + reader_names[r], rate);
	}
}

// Each reader fed by a feeder of its own, both pinned to CPUs of their own,
// the reports evenly spaced: what the queue loses is the reader's doing,
// not the feeder's. Returns the reports lost in the queue, per reader.
void steady(Bench &b, int rate, double seconds, long (&lost)[3])
{
	b.reset();
	// The devices' drop counters carry on from earlier runs, so the loss is the difference between
	// two readings.
	long dropped_before[3];
	for (int r = 0; r < 3; r++)
		dropped_before[r] = b.devices[r].counters().dropped;
	size_t n = all_cpus.size();
	// Reader r takes entry 2r + 1 and its feeder entry 2r, six in all. With fewer usable CPUs the
	// modulo makes some pairs share: with four, reader 2 lands on reader 0's CPU.
	for (int r = 0; r < 3; r++)
		pin(b.reader_tid(r), all_cpus[size_t(2 * r + 1) % n]);
	long total = long(rate * seconds);
	// At 8000 reports a second the gap is 125 us.
	auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
	std::vector<std::thread> feeders;
	auto start = Clock::now() + 10ms;
	for (int r = 0; r < 3; r++) {
		// r is captured by value because it changes while the threads run. The rest may go by
		// reference, since all feeders are joined before this function returns.
		feeders.emplace_back([&, r] {
			pin(gettid_now(), all_cpus[size_t(2 * r) % n]);
			prctl(PR_SET_TIMERSLACK, 1);
			auto next = start;
			// Due times advance by a fixed gap, so a late feeder catches up without waiting. At
			// 1000 a second it sleeps until 50 us before each report and spins the rest; at 16000
			// the gap of 62.5 us is below the threshold, so it only spins.
			for (long seq = 0; seq < total; seq++, next += gap) {
				// Sleep through long gaps, spin through short ones.
				if (next - Clock::now() > 100us)
					std::this_thread::sleep_until(next - 50us);
				while (Clock::now() < next) {
				}
				// Goes past send(), so nothing is stamped as sent and seq isn't bound by
				// max_samples; the loss is read from the device's counters.
				b.devices[r].inject(test_pen::report(uint16_t(seq), 0, uint16_t(uint64_t(seq) >> 16)));
			}
		});
	}
	for (auto &f : feeders)
		f.join();
	std::this_thread::sleep_for(50ms);
	unpin_all(b);
	for (int r = 0; r < 3; r++)
		lost[r] = b.devices[r].counters().dropped - dropped_before[r];
}

void zero_loss(Bench &b)
{
	// Switched off again at the end, so the allocation count that follows doesn't run with the
	// small queue.
	for (auto &d : b.devices)
		d.bounded_queue(true);
	printf("\nsteady rates through a hidraw-sized queue (63 unread), each reader fed evenly by a feeder\n"
	       "of its own on CPUs of their own: reports lost in 2 s\n");
	printf("  %-8s", "rate");
	for (const char *n : reader_names)
		printf(" %10s", n);
	printf("\n");
	int highest[3] = {0, 0, 0};
	bool failed[3] = {false, false, false};
	for (int rate : {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000}) {
		long lost[3];
		steady(b, rate, 2, lost);
		printf("  %-8d", rate);
		for (int r = 0; r < 3; r++) {
			printf(" %10ld", lost[r]);
			// A rate counts only if no lower rate lost anything. A reader clean up to 8000, losing
			// at 16000 and clean again at 32000 keeps 8000, because failed is never cleared.
			if (lost[r] == 0 && !failed[r])
				highest[r] = rate;
			failed[r] |= lost[r] != 0;
		}
		printf("\n");
	}
	long lost[3];
	// A longer run at one rate, 80000 reports per reader, which can show rare stalls that two
	// seconds miss.
	steady(b, 8000, 10, lost);
	printf("  8000 for 10 s:");
	for (int r = 0; r < 3; r++) {
		printf(" %s %ld lost%s", reader_names[r], lost[r], r < 2 ? "," : "\n");
		record(std::string("highest_zero_loss_rate.") + reader_names[r], highest[r]);
		record(std::string("lost_at_8000_for_10s.") + reader_names[r], double(lost[r]));
	}
	for (auto &d : b.devices)
		d.bounded_queue(false);
}

void allocations(Bench &b)
{
	// Warm up, then count the allocations each reader thread makes.
	b.reset();
	for (uint32_t seq = 0; seq < 200; seq++) {
		b.inject_round(seq);
		std::this_thread::sleep_for(1ms);
	}
	// Both counts are taken as a baseline after warm-up, so first-time allocations stay out of the
	// per-report figure.
	long before[3], delivered[3];
	for (int r = 0; r < 3; r++) {
		before[r] = allocations_of(b.arrivals[r].tid);
		delivered[r] = b.arrivals[r].delivered;
	}
	for (uint32_t seq = 200; seq < 2200; seq++) {
		b.inject_round(seq);
		std::this_thread::sleep_for(1ms);
	}
	std::this_thread::sleep_for(20ms);
	printf("\nheap allocations per report after warm-up (2000 reports)\n");
	for (int r = 0; r < 3; r++) {
		long n = allocations_of(b.arrivals[r].tid) - before[r];
		// The lower bound of 1 avoids a division by zero if nothing was delivered. 4000
		// allocations over 2000 reports give 2.
		double per = double(n) / double(std::max(1L, b.arrivals[r].delivered - delivered[r]));
		printf("  %-8s %10.3f\n", reader_names[r], per);
		record(std::string("allocations_per_report.") + reader_names[r], per);
	}
}

double median_ms(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F> double time_ms(F &&f)
{
	auto start = Clock::now();
	f();
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The shell pipelines the attach runs, alone, as the attach runs them.
double pipelines_alone_ms(int pipelines)
{
	const char *commands[] = {"xrandr | grep ' connected ' |grep -v ' primary ' | head -n 1 >/dev/null",
				  "xrandr | grep ' connected ' |grep -v ' primary ' | tail -n 1 >/dev/null"};
	// Runs the first so many entries of the table, so the argument may be at most 2; each shell is
	// started and waited for within the measured time.
	return time_ms([&] {
		for (int i = 0; i < pipelines; i++)
			if (system(commands[i]) != 0)
				break;
	});
}

double attach_ms()
{
	// Created before the clock starts, so redirecting the output isn't part of the measured time.
	SilencedStdout quiet;
	return time_ms([] { GetDeviceStatus(); });
}

void attach_cost(int calls)
{
	printf("\nattach: GetDeviceStatus, median of %d calls (ms), 20 nodes scanned\n", calls);
	struct Case {
		const char *name;
		int pipelines;
		// A factory rather than a finished server, so the X server starts only when its case comes
		// up. An empty pointer means the case uses the stub.
		std::function<std::unique_ptr<DummyX>()> server;
	};
	const Case cases[] = {
		{"stub xrandr that answers at once", 2, [] { return std::unique_ptr<DummyX>(); }},
		{"real xrandr on the dummy X server", 1, [] {
			 auto x = std::make_unique<DummyX>();
			 x->place(1, "1920x1080", 1920, 0);
			 return x;
		 }},
	};
	for (const Case &c : cases) {
		// Server and stub belong to this loop pass and are gone before the next case sets up its
		// own.
		auto server = c.server();
		std::unique_ptr<StubXrandr> stub;
		if (!server)
			stub = std::make_unique<StubXrandr>(bench_desktop);
		std::vector<double> attach, alone;
		// The two measurements alternate, so a slow change in machine load falls on both and
		// largely cancels in the difference.
		for (int i = 0; i < calls; i++) {
			attach.push_back(attach_ms());
			alone.push_back(pipelines_alone_ms(c.pipelines));
		}
		// The library's own share is the difference of two medians: 9.0 ms attached less 7.5 ms
		// for the pipelines leaves 1.5.
		double a = median_ms(attach), p = median_ms(alone);
		printf("  %-36s attach %7.2f, its %d pipeline(s) alone %7.2f, the library's own %6.2f\n", c.name, a,
		       c.pipelines, p, a - p);
		std::string key = server ? "real_xrandr" : "stub_xrandr";
		record("attach_ms." + key, a);
		record("pipelines_alone_ms." + key, p);
	}
}

} // namespace

// One reader alone, for counting its instructions under callgrind: a batch
// of reports, then an idle spell ended by one more report, each gated by the
// reader's own thread (Arrivals::stamp), so start-up and teardown stay out.
// reader_bench --callgrind library|hidapi|floor REPORTS IDLE_MS
int callgrind_run(const std::string &reader, int reports, int idle_ms)
{
	virtual_hid::Bed bed;
	StubXrandr xrandr(bench_desktop);
	virtual_hid::Hidraw device = reader == "library" ? bed.hidraw(0, test_pen::vendor, test_pen::product) : bed.hidraw(5, 0x1234, 0x0005);
	Arrivals arrivals;
	// Set before the reader exists, because its thread looks at this flag on every stamp.
	arrivals.count_only = true;
	// Just one of these is filled; a name other than library or hidapi selects the floor.
	std::unique_ptr<LibraryReader> a;
	std::unique_ptr<HidapiReader> b;
	std::unique_ptr<FloorReader> c;
	if (reader == "library")
		a = std::make_unique<LibraryReader>(arrivals);
	else if (reader == "hidapi")
		b = std::make_unique<HidapiReader>("/dev/hidraw5", arrivals);
	else
		c = std::make_unique<FloorReader>("/dev/hidraw5", arrivals);
	// Keeps a single report in flight: the next goes out only once delivered has passed the count
	// read before sending. Each report thus needs its own wake-up, and none can be batched.
	auto feed = [&](int count) {
		for (int i = 0; i < count; i++) {
			long seq = arrivals.delivered;
			device.inject(test_pen::report(uint16_t(seq), 0, 0));
			while (arrivals.delivered <= seq)
				std::this_thread::sleep_for(20us);
		}
	};
	// Warm first: lazy binding and Qt's thread data stay outside the gates.
	const int warm = 100;
	// The gates count deliveries from zero, so they must be set before the first report is fed.
	arrivals.gate_from = warm;
	arrivals.gate_reports = reports;
	// Lets the reader's thread start and open its node before the first report.
	std::this_thread::sleep_for(100ms);
	feed(warm + reports);
	std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
	feed(1); // its delivery closes the idle gate
	std::this_thread::sleep_for(20ms);
	printf("delivered %ld\n", arrivals.delivered.load());
	fflush(stdout);
	// Ends without destructors or exit handlers, so no reader is stopped or joined. _exit doesn't
	// flush stdio, hence the fflush before it.
	_exit(0);
}

int main(int argc, char **argv)
{
	// The host's thread is Qt's main thread, as in a Qt host.
	QThread::currentThread();
	if (argc == 5 && !strcmp(argv[1], "--callgrind"))
		return callgrind_run(argv[2], atoi(argv[3]), atoi(argv[4]));
	// reader_bench [--quick] [FIGURES.json]
	bool quick = false;
	// Any argument other than --quick is taken as the output path, and the last one wins.
	const char *json = nullptr;
	for (int i = 1; i < argc; i++) {
		if (!strcmp(argv[i], "--quick"))
			quick = true;
		else
			json = argv[i];
	}

	// The steps below share this object, and their order counts: everything that needs all three
	// devices runs before the first is unplugged.
	Bench b;
	printf("readers side by side on three virtual digitizers: %s, %s, %s\n", reader_names[0], reader_names[1], reader_names[2]);
	std::vector<double> samples[3];
	latency(b, quick ? 3 : 6, quick ? 1000 : 3000, samples);
	latency_same_cpu(b, quick ? 1000 : 3000);
	idle_cpu(b, quick ? 2 : 10, true);
	throughput(b, quick ? 1 : 2);
	zero_loss(b);
	allocations(b);

	b.devices[0].unplug();
	{
		SilencedStdout quiet;
		GetDeviceStatus(); // nothing found: the library's reader idles with no device
	}
	idle_cpu(b, quick ? 2 : 10, false);
	attach_cost(quick ? 10 : 30);

	if (json) {
		std::ofstream out(json);
		out << "{\n";
		for (auto it = figures.begin(); it != figures.end(); ++it)
			out << "  \"" << it->first << "\": " << it->second << (std::next(it) == figures.end() ? "\n" : ",\n");
		out << "}\n";
		// Swaps the extension: out/figures.json gives out/figures-latency.png. Without a dot,
		// rfind returns npos and the whole name is kept.
		std::string png = std::string(json).substr(0, std::string(json).rfind('.')) + "-latency.png";
		if (plot_latencies(png, samples, reader_names))
			printf("\nfigures: %s\nplot: %s\n", json, png.c_str());
	}
	// By now the JSON stream has closed with its block; only stdout still needs flushing, as _exit
	// skips that while the reader threads are still running.
	fflush(stdout);
	_exit(0);
}
