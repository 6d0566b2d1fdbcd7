// The bridge's benchmark on the real kernel: pendisplay-tool bridge against a bare hidraw-to-uinput forwarder, busy and idle.
//
// Two uhid pens, one for the bridge and one for the floor: a forwarder that
// reads its hidraw node and writes the same evdev frame to a uinput device
// of its own, and does nothing else. The CPUs are laid out as on a loaded
// desktop: the bridge's threads (the library's reader, which writes the
// frames, and the bridge's own) share one CPU, the floor has another, and
// the feeder and each frame reader one of their own. A device's two
// patterns are fed to both pens at once, slot by slot in alternating order:
// one report a millisecond, and bursts of 8 back to back every 8 ms (a USB
// frame's worth). Every report goes to a pixel of its own, and its frame is
// found by its position. Rounds of both patterns give ratios bridge/floor
// within each round: emulated CPUs make absolute times meaningless. Then
// the bridge's idle cost: pen attached but silent, pen unplugged, no pen at
// all. Goals are printed beside the figures; nothing fails on them, only a
// benchmark that could not measure (a point lost, a bridge that did not
// start) ends non-zero.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <pthread.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bridge_support.h"
#include "kernel_devices.h"
#include "process_run.h"
#include "reader_streams.h"
#include "stub_xrandr.h"

using namespace bridge_test;

namespace {

const char floor_name[] = "pendisplay floor";
constexpr uint16_t floor_vendor = 0x1234, floor_product = 0x0005;
// The whole test desktop, in the bridge's half-pixel units.
constexpr int screen_width = 3840, screen_height = 1080, pressure_max = 2047;
constexpr int pressure = 500;

// CPUs: the feeder (and the uhid devices' threads), the bridge (both its
// threads, so that each point is handed over on one CPU, as on a busy
// desktop), the floor, and each frame reader.
constexpr int feeder_cpu = 0, bridge_cpu = 1, floor_cpu = 2, bridge_reader_cpu = 3, floor_reader_cpu = 4,
	      wanted_cpus = 5;
int cpus = 1;

void pin(int cpu)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	CPU_SET(cpu % cpus, &set);
	pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

int64_t now_ns()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleep_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string read_file(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// The report of sequence number seq: a raw position whose pixel no other
// number shares (20 raw units are 1.8 pixels across, 13 are 1.04 down).
constexpr int columns = 1000;
uint16_t raw_x(int seq)
{
	return uint16_t(100 + (seq % columns) * 20);
}
uint16_t raw_y(int seq)
{
	return uint16_t(100 + (seq / columns) * 13);
}

long position_key(int axis_x, int axis_y)
{
	return long(axis_x) * 65536 + axis_y;
}

// The frame's position for each sequence number, as the library maps it.
std::unordered_map<long, int> positions(int count)
{
	std::unordered_map<long, int> m;
	for (int seq = 0; seq < count; seq++)
		m[position_key(axis(library_x(raw_x(seq), test_pen::monitor_x, test_pen::monitor_width)),
			       axis(library_y(raw_y(seq), test_pen::monitor_y, test_pen::monitor_height)))] = seq;
	return m;
}

// ---- What a process tree uses.
//
// Wake-ups are the context switches, voluntary and not, of every thread of
// the process and of every process below it (found through the ppid field
// of /proc/*/stat), from /proc/PID/task/TID/status: a thread that blocks
// and is woken, or is put off its CPU, counts once. CPU is the CPU clock of
// each of those processes (clock_getcpuclockid: all its threads, the ended
// ones too, and it carries on across an exec; utime + stime in
// /proc/PID/stat count in 10 ms ticks, too coarse for a few seconds of
// points). A thread or a child process that comes during a tally counts
// from zero; one that goes keeps what it had at the last look, so a tally
// looks often where threads may come and go (the bridge may re-execute
// itself after an unplug, keeping its pid).

// The pid and ppid of every process.
std::vector<std::pair<pid_t, pid_t>> processes()
{
	std::vector<std::pair<pid_t, pid_t>> all;
	DIR *d = opendir("/proc");
	while (dirent *e = d ? readdir(d) : nullptr) {
		pid_t pid = pid_t(atoi(e->d_name));
		if (pid <= 0)
			continue;
		std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
		size_t name_end = stat.rfind(')');
		int ppid = 0;
		// After the name: the state, then the ppid.
		if (name_end != std::string::npos && sscanf(stat.c_str() + name_end + 1, " %*c %d", &ppid) == 1)
			all.push_back({pid, pid_t(ppid)});
	}
	if (d)
		closedir(d);
	return all;
}

// The process and every process below it.
std::vector<pid_t> process_tree(pid_t root)
{
	std::vector<std::pair<pid_t, pid_t>> all = processes();
	std::vector<pid_t> tree = {root};
	for (size_t i = 0; i < tree.size(); i++)
		for (auto [pid, ppid] : all)
			if (ppid == tree[i])
				tree.push_back(pid);
	return tree;
}

// -1 when the process is gone.
int64_t process_cpu_ns(pid_t pid)
{
	clockid_t clock;
	timespec t;
	if (clock_getcpuclockid(pid, &clock) || clock_gettime(clock, &t))
		return -1;
	return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// -1 when the thread is gone.
int64_t thread_switches(const std::string &task)
{
	std::istringstream status(read_file(task + "/status"));
	int64_t sum = 0;
	int found = 0;
	for (std::string line; std::getline(status, line);) {
		long n;
		if (sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &n) == 1 ||
		    sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &n) == 1) {
			sum += n;
			found++;
		}
	}
	return found == 2 ? sum : -1;
}

class Tally {
public:
	explicit Tally(pid_t root) : root_(root) { look(true); }
	// Looks at the tree now: the figures run up to the last look.
	void look() { look(false); }
	long wakeups() const { return long(total(switches_)); }
	int64_t cpu_ns() const { return total(cpu_); }

private:
	// A counter of one thread or process: from first to last, and what
	// others of the same id counted before (a backward step is another task).
	struct Counter {
		int64_t first = 0, last = 0, before = 0;
	};
	using Counters = std::map<pid_t, Counter>;

	void look(bool start)
	{
		for (pid_t pid : process_tree(root_)) {
			note(cpu_, pid, process_cpu_ns(pid), start);
			std::string tasks = "/proc/" + std::to_string(pid) + "/task";
			DIR *d = opendir(tasks.c_str());
			while (dirent *e = d ? readdir(d) : nullptr) {
				pid_t tid = pid_t(atoi(e->d_name));
				if (tid > 0)
					note(switches_, tid, thread_switches(tasks + "/" + e->d_name), start);
			}
			if (d)
				closedir(d);
		}
	}
	static void note(Counters &counters, pid_t id, int64_t value, bool start)
	{
		if (value < 0)
			return;
		auto [at, fresh] = counters.try_emplace(id);
		Counter &c = at->second;
		if (fresh) {
			c.first = start ? value : 0;
		} else if (value < c.last) {
			c.before += c.last - c.first;
			c.first = 0;
		}
		c.last = value;
	}
	static int64_t total(const Counters &counters)
	{
		int64_t sum = 0;
		for (const auto &[id, c] : counters)
			sum += c.before + c.last - c.first;
		return sum;
	}

	pid_t root_;
	Counters switches_, cpu_;
};

// ---- The floor: hidraw in, one evdev frame out per report, nothing else.

libevdev_uinput *floor_device()
{
	libevdev *dev = libevdev_new();
	libevdev_set_name(dev, floor_name);
	libevdev_set_id_bustype(dev, BUS_USB);
	libevdev_set_id_vendor(dev, floor_vendor);
	libevdev_set_id_product(dev, floor_product);
	libevdev_enable_property(dev, INPUT_PROP_DIRECT);
	libevdev_enable_event_code(dev, EV_KEY, BTN_TOOL_PEN, nullptr);
	libevdev_enable_event_code(dev, EV_KEY, BTN_TOUCH, nullptr);
	input_absinfo info = {};
	info.resolution = 8;
	info.maximum = screen_width * 2 - 1;
	libevdev_enable_event_code(dev, EV_ABS, ABS_X, &info);
	info.maximum = screen_height * 2 - 1;
	libevdev_enable_event_code(dev, EV_ABS, ABS_Y, &info);
	info.resolution = 0;
	info.maximum = pressure_max;
	libevdev_enable_event_code(dev, EV_ABS, ABS_PRESSURE, &info);
	libevdev_uinput *uinput = nullptr;
	int fd = open("/dev/uinput", O_RDWR | O_CLOEXEC);
	if (fd < 0 || libevdev_uinput_create_from_device(dev, fd, &uinput) < 0)
		uinput = nullptr;
	libevdev_free(dev);
	return uinput;
}

int floor_main(const char *hidraw)
{
	int fd = open(hidraw, O_RDONLY | O_CLOEXEC);
	libevdev_uinput *uinput = floor_device();
	if (fd < 0 || !uinput) {
		fprintf(stderr, "floor: cannot open %s or /dev/uinput: %s\n", hidraw, strerror(errno));
		return 1;
	}
	int out = libevdev_uinput_get_fd(uinput);
	bool in_proximity = false, touching = false;
	uint8_t report[64];
	for (;;) {
		ssize_t n = read(fd, report, sizeof report);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return 1;
		if (n != ssize_t(test_pen::report_size) || report[0] != test_pen::report_id)
			continue;
		auto field = [&](size_t at) { return int(report[at] | report[at + 1] << 8); };
		input_event frame[8] = {};
		int count = 0;
		auto add = [&](uint16_t type, uint16_t code, int32_t value) {
			frame[count].type = type;
			frame[count].code = code;
			frame[count++].value = value;
		};
		if (!in_proximity) {
			add(EV_KEY, BTN_TOOL_PEN, 1);
			in_proximity = true;
		}
		add(EV_ABS, ABS_X,
		    axis(library_x(field(test_pen::x_at), test_pen::monitor_x, test_pen::monitor_width)));
		add(EV_ABS, ABS_Y,
		    axis(library_y(field(test_pen::y_at), test_pen::monitor_y, test_pen::monitor_height)));
		int p = std::min(field(test_pen::pressure_at), pressure_max);
		add(EV_ABS, ABS_PRESSURE, p);
		if ((p > 0) != touching) {
			touching = p > 0;
			add(EV_KEY, BTN_TOUCH, touching);
		}
		add(EV_SYN, SYN_REPORT, 0);
		if (write(out, frame, sizeof(input_event) * size_t(count)) < 0 && errno != EINTR)
			return 1;
	}
}

// ---- The patterns.

// One forwarder as the benchmark sees it: its pen, its process, its event
// node, and per sequence number the time of sending, of reading the frame
// and the kernel's stamp of the frame (the forwarder's write).
struct Stream {
	const char *name;
	kernel_hid::UhidDevice *pen;
	pid_t pid = -1;
	int fd = -1;
	int reader_cpu = 0;
	std::vector<int64_t> sent, read_at, stamped;
	long frames = 0, unmatched = 0, overflows = 0, reordered = 0;
	std::atomic<long> matched{0};
	int x = -1, y = -1, last_seq = -1;

	Stream(const char *n, kernel_hid::UhidDevice *p, int cpu) : name(n), pen(p), reader_cpu(cpu) {}
	void reset(int count)
	{
		sent.assign(size_t(count), -1);
		read_at.assign(size_t(count), -1);
		stamped.assign(size_t(count), -1);
		frames = unmatched = overflows = reordered = 0;
		matched = 0;
		last_seq = -1;
		// What came after the last run (the bridge's proximity out) is no
		// point of this one. The kernel sends only axes that change: the
		// position the frames start from is the device's.
		input_event stale[64];
		while (read(fd, stale, sizeof stale) > 0) {
		}
		input_absinfo info;
		x = ioctl(fd, EVIOCGABS(ABS_X), &info) == 0 ? info.value : -1;
		y = ioctl(fd, EVIOCGABS(ABS_Y), &info) == 0 ? info.value : -1;
	}
};

// Reads frames until stop, stamping each one when it is read.
void read_frames(Stream &s, const std::unordered_map<long, int> &where, const std::atomic<bool> &stop)
{
	pin(s.reader_cpu);
	input_event events[64];
	bool moved = false;
	while (!stop.load()) {
		pollfd p = {s.fd, POLLIN, 0};
		if (poll(&p, 1, 20) <= 0)
			continue;
		ssize_t n = read(s.fd, events, sizeof events);
		int64_t now = now_ns();
		for (ssize_t i = 0; i < n / ssize_t(sizeof(input_event)); i++) {
			const input_event &e = events[i];
			if (e.type == EV_ABS && e.code == ABS_X)
				s.x = e.value;
			if (e.type == EV_ABS && e.code == ABS_Y)
				s.y = e.value;
			moved |= e.type == EV_ABS && (e.code == ABS_X || e.code == ABS_Y);
			if (e.type == EV_SYN && e.code == SYN_DROPPED)
				s.overflows++;
			if (e.type != EV_SYN || e.code != SYN_REPORT)
				continue;
			s.frames++;
			// Every point moves the pen; a frame that does not (proximity out) is another.
			auto found = moved ? where.find(position_key(s.x, s.y)) : where.end();
			moved = false;
			if (found == where.end() || s.read_at[size_t(found->second)] >= 0) {
				s.unmatched++;
				continue;
			}
			int seq = found->second;
			if (seq < s.last_seq)
				s.reordered++;
			s.last_seq = std::max(s.last_seq, seq);
			s.read_at[size_t(seq)] = now;
			s.stamped[size_t(seq)] = int64_t(e.input_event_sec) * 1000000000 + int64_t(e.input_event_usec) * 1000;
			s.matched++;
		}
	}
}

// A device's pattern: burst reports back to back, one burst each period_us,
// and the goals of the ratios bridge/floor (0: none).
struct Pattern {
	const char *name, *what;
	int burst;
	long period_us;
	double goals[4]; // in the order of figure_names
};
// The bridge's own wake-ups a point are counted, not a ratio: one a point
// is the reader's, and 1.0 at one decimal leaves room for the proximity
// timer's ten a second.
const Pattern steady = {"1 kHz", "one report a ms", 1, 1000, {1.15, 1.3, 1.3, 1.05}};
const Pattern bursts = {"bursts of 8", "8 reports back to back every 8 ms", 8, 8000, {1.3, 0, 0, 0}};
const Pattern *const patterns[] = {&steady, &bursts};
const char *const figure_names[4] = {"report to evdev frame, median", "report to evdev frame, p99", "CPU per point",
				     "the bridge's wake-ups per point"};

// One stream's figures over one run. Latency is from just before the uhid
// write to the frame: as the kernel stamped it (the forwarder's write, the
// frame on the evdev node) and as its reader read it.
struct Figures {
	Percentiles to_read, to_stamp;
	double cpu_per_point, wakeups_per_point;
	long lost, reordered, unmatched, overflows;
};

void send(Stream &s, int seq)
{
	s.sent[size_t(seq)] = now_ns();
	s.pen->inject(test_pen::report(raw_x(seq), raw_y(seq), pressure));
}

// Sends count reports to each stream in the pattern, interleaved, and
// gathers the figures of each stream.
void run(Stream (&streams)[2], int count, const Pattern &pattern, Figures (&out)[2])
{
	std::unordered_map<long, int> where = positions(count);
	for (Stream &s : streams)
		s.reset(count);
	std::atomic<bool> stop{false};
	std::thread readers[2] = {std::thread(read_frames, std::ref(streams[0]), std::cref(where), std::cref(stop)),
				  std::thread(read_frames, std::ref(streams[1]), std::cref(where), std::cref(stop))};
	sleep_ms(50);
	Tally tallies[2] = {Tally(streams[0].pid), Tally(streams[1].pid)};
	timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	for (int seq = 0; seq < count;) {
		for (int b = 0; b < pattern.burst && seq < count; b++, seq++) {
			int first = seq % 2;
			send(streams[first], seq);
			send(streams[1 - first], seq);
		}
		next.tv_nsec += pattern.period_us * 1000;
		while (next.tv_nsec >= 1000000000L) {
			next.tv_nsec -= 1000000000L;
			next.tv_sec++;
		}
		clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
	}
	// The tally ends with the last frame, so the quiet after it counts little.
	for (int waited = 0; waited < 500 && (streams[0].matched < count || streams[1].matched < count); waited++)
		sleep_ms(1);
	for (Tally &t : tallies)
		t.look();
	sleep_ms(100);
	stop = true;
	for (std::thread &t : readers)
		t.join();
	for (int k = 0; k < 2; k++) {
		const Stream &s = streams[k];
		std::vector<double> to_read, to_stamp;
		for (size_t i = 0; i < size_t(count); i++) {
			if (s.read_at[i] < 0)
				continue;
			to_read.push_back(double(s.read_at[i] - s.sent[i]));
			to_stamp.push_back(double(s.stamped[i] - s.sent[i]));
		}
		Figures &f = out[k];
		f.to_read = percentiles(to_read);
		f.to_stamp = percentiles(to_stamp);
		f.lost = count - f.to_read.count;
		f.reordered = s.reordered;
		f.unmatched = s.unmatched;
		f.overflows = s.overflows;
		double points = double(std::max(1L, f.to_read.count));
		f.cpu_per_point = double(tallies[k].cpu_ns()) / points;
		f.wakeups_per_point = double(tallies[k].wakeups()) / points;
	}
}

// ---- The figures and their goals.

double ratio(double a, double b)
{
	return b > 0 ? a / b : 0;
}

// As printed, with two decimals.
bool meets(double value, double most)
{
	return std::lround(value * 100) <= std::lround(most * 100);
}

void print_goal(double value, double most)
{
	if (most > 0)
		printf("   goal <= %.2f %s", most, meets(value, most) ? "pass" : "miss");
	printf("\n");
}

// The figures that have goals, in the order of figure_names: ratios
// bridge/floor, then the bridge's own wake-ups a point.
std::vector<double> goal_ratios(const Figures (&f)[2])
{
	return {ratio(f[0].to_stamp.median, f[1].to_stamp.median), ratio(f[0].to_stamp.p99, f[1].to_stamp.p99),
		ratio(f[0].cpu_per_point, f[1].cpu_per_point), f[0].wakeups_per_point};
}

// Prints one pattern's run; false when a point went missing or out of order.
bool print(const Pattern &pattern, int count, const Figures (&f)[2])
{
	printf("  %s (%s), %d reports to each: bridge/floor\n", pattern.name, pattern.what, count);
	std::vector<double> ratios = goal_ratios(f);
	for (size_t i = 0; i < ratios.size(); i++) {
		printf("    %-40s %6.2f", figure_names[i], ratios[i]);
		print_goal(ratios[i], pattern.goals[i]);
	}
	printf("    %-40s %6.2f, p99 %.2f\n", "report to frame read, median", ratio(f[0].to_read.median, f[1].to_read.median),
	       ratio(f[0].to_read.p99, f[1].to_read.p99));
	printf("    wake-ups per point: bridge %.2f, floor %.2f\n", f[0].wakeups_per_point, f[1].wakeups_per_point);
	printf("    points lost: bridge %ld, floor %ld; reordered: %ld, %ld (other frames %ld, %ld; overflows %ld, "
	       "%ld)\n",
	       f[0].lost, f[1].lost, f[0].reordered, f[1].reordered, f[0].unmatched, f[1].unmatched, f[0].overflows,
	       f[1].overflows);
	if (getenv("PENDISPLAY_BENCH_TIMES"))
		printf("    emulated times, us: to the frame median %.0f / %.0f, p99 %.0f / %.0f, CPU per point %.1f / "
		       "%.1f\n",
		       f[0].to_stamp.median / 1e3, f[1].to_stamp.median / 1e3, f[0].to_stamp.p99 / 1e3,
		       f[1].to_stamp.p99 / 1e3, f[0].cpu_per_point / 1e3, f[1].cpu_per_point / 1e3);
	return f[0].lost + f[1].lost + f[0].reordered + f[1].reordered == 0;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	if (n == 0)
		return 0;
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// rounds[r][p]: round r's ratios of pattern p.
void print_summary(const std::vector<std::vector<std::vector<double>>> &rounds)
{
	printf("\nover %zu rounds: the median of the rounds' ratios bridge/floor (each round's in brackets)\n",
	       rounds.size());
	for (size_t p = 0; p < std::size(patterns); p++)
		for (size_t i = 0; i < std::size(figure_names); i++) {
			if (patterns[p]->goals[i] <= 0)
				continue;
			std::vector<double> values;
			std::string each;
			for (const auto &round : rounds) {
				values.push_back(round[p][i]);
				char one[16];
				snprintf(one, sizeof one, "%s%.2f", each.empty() ? "" : ", ", round[p][i]);
				each += one;
			}
			double m = median(values);
			std::string figure = std::string(patterns[p]->name) + ": " + figure_names[i];
			printf("  %-42s %5.2f (%s)", figure.c_str(), m, each.c_str());
			print_goal(m, patterns[p]->goals[i]);
		}
}

// ---- Idle.

struct Idle {
	long wakeups;
	double seconds, cpu_percent;
};

// The bridge's tree over ms of quiet, looked at every 100 ms.
Idle measure_idle(pid_t pid, int ms)
{
	int64_t start = now_ns();
	Tally tally(pid);
	int64_t end = start;
	while (end - start < int64_t(ms) * 1000000) {
		sleep_ms(100);
		tally.look();
		end = now_ns();
	}
	double seconds = double(end - start) / 1e9;
	return {tally.wakeups(), seconds, double(tally.cpu_ns()) / 1e7 / seconds};
}

void print_idle(const char *title, const Idle &i, bool goal_zero)
{
	printf("  %-32s %5ld wake-ups in %.1f s (%.1f a second), CPU %.2f %%", title, i.wakeups, i.seconds,
	       double(i.wakeups) / i.seconds, i.cpu_percent);
	if (goal_zero)
		printf("   goal 0 periodic a second: %s", i.wakeups == 0 ? "pass" : "miss");
	printf("\n");
}

bool running(BridgeProcess &bridge)
{
	return bridge.wait(0) < 0;
}

// The first line of the bridge's log after offset that says it has the
// pen: a sanity check that it attaches again, no figure.
void print_reattach(BridgeProcess &bridge, size_t offset)
{
	for (int waited = 0; waited < 15000; waited += 50) {
		sleep_ms(50);
		std::string log = bridge.log();
		log.erase(0, std::min(offset, log.size()));
		size_t at = std::min(log.find("pen back on"), log.find("pen attached"));
		if (at == std::string::npos)
			continue;
		size_t start = log.rfind('\n', at);
		start = start == std::string::npos ? 0 : start + 1;
		printf("    a pen plugged in: the bridge said \"%s\"\n", log.substr(start, log.find('\n', at) - start).c_str());
		return;
	}
	printf("    a pen plugged in: the bridge said neither \"pen back on\" nor \"pen attached\" in 15 s\n");
}

std::string self_path()
{
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	path[n > 0 ? n : 0] = 0;
	return path;
}

// The bridge's own proximity timeout (100 ms), as on a desktop: no gap of a
// pattern reaches it, and the pen is out of proximity when it idles.
const std::vector<std::string> bridge_args = {"--screen",
					      std::to_string(screen_width) + "x" + std::to_string(screen_height)};

// Starts a bridge on its CPU; the feeder's thread goes back to its own.
std::unique_ptr<BridgeProcess> start_bridge()
{
	pin(bridge_cpu);
	auto bridge = std::make_unique<BridgeProcess>(bridge_args);
	pin(feeder_cpu);
	return bridge;
}

// The three idle figures: pen attached and silent, after the unplug, and a
// bridge started with no pen. False when a bridge did not run.
bool idle(kernel_hid::Bed &bed, kernel_hid::UhidDevice &pen, std::unique_ptr<BridgeProcess> &bridge, int ms)
{
	printf("\nthe bridge idle: all threads of its process and its children, %.0f s each\n", ms / 1000.0);
	// The pen leaves proximity (100 ms) and the bridge settles.
	sleep_ms(1000);
	print_idle("pen attached, silent:", measure_idle(bridge->pid(), ms), false);

	size_t offset = bridge->log().size();
	pen.unplug();
	// Time to see the unplug and, for a bridge that does, to re-execute.
	sleep_ms(2000);
	if (!running(*bridge)) {
		fprintf(stderr, "the bridge ended after the unplug:\n%s\n", bridge->log().c_str());
		return false;
	}
	print_idle("pen unplugged:", measure_idle(bridge->pid(), ms), true);
	offset = std::max(offset, bridge->log().size());
	kernel_hid::UhidDevice &again = bed.hidraw(test_pen::vendor, test_pen::product);
	print_reattach(*bridge, offset);
	int rc = bridge->stop();
	if (rc != 0) {
		fprintf(stderr, "the bridge ended with %d:\n%s\n", rc, bridge->log().c_str());
		return false;
	}
	again.unplug();
	sleep_ms(500);

	bridge = start_bridge();
	sleep_ms(2000);
	if (!running(*bridge)) {
		fprintf(stderr, "the bridge with no pen did not start:\n%s\n", bridge->log().c_str());
		return false;
	}
	print_idle("started with no pen:", measure_idle(bridge->pid(), ms), true);
	offset = bridge->log().size();
	bed.hidraw(test_pen::vendor, test_pen::product);
	print_reattach(*bridge, offset);
	return true;
}

// ---- The benchmark.

int bench_main(bool quick)
{
	cpus = std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
	prctl(PR_SET_TIMERSLACK, 1);
	// Children and threads take the CPUs of the thread that makes them.
	pin(feeder_cpu);
	// udevd runs on every desktop, and its notices are all that wakes a
	// bridge whose pen is away: without it the bridge looks each second.
	fflush(nullptr);
	if (system("/lib/systemd/systemd-udevd --daemon >/tmp/udevd.log 2>&1") != 0)
		fprintf(stderr, "udevd did not start: the idle figures are a bridge without udev's notices\n");
	for (int i = 0; i < 200 && access("/run/udev/control", F_OK) != 0; i++)
		usleep(10000);
	kernel_hid::Bed bed;
	StubXrandr xrandr{test_pen::desktop};
	Stream streams[2] = {{"bridge", &bed.hidraw(test_pen::vendor, test_pen::product), bridge_reader_cpu},
			     {"floor", &bed.hidraw(floor_vendor, floor_product), floor_reader_cpu}};

	std::unique_ptr<BridgeProcess> bridge = start_bridge();
	pin(floor_cpu);
	SpawnedProcess floor(self_path(), {"--floor", streams[1].pen->path()});
	pin(feeder_cpu);
	streams[0].pid = bridge->pid();
	streams[1].pid = floor.pid();

	std::string nodes[2] = {wait_for_device("pendisplay pen", 15000), wait_for_device(floor_name, 15000)};
	for (int k = 0; k < 2; k++) {
		streams[k].fd = nodes[k].empty() ? -1 : open(nodes[k].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		// The kernel stamps frames on the clock the sends are stamped on.
		int clock = CLOCK_MONOTONIC;
		if (streams[k].fd < 0 || ioctl(streams[k].fd, EVIOCSCLOCKID, &clock) < 0) {
			fprintf(stderr, "no event node of the %s\nbridge: %s\nfloor: %s\n", streams[k].name,
				bridge->log().c_str(), floor.err().c_str());
			return 1;
		}
	}
	printf("the bridge against the floor (hidraw to uinput, nothing else) on two uhid pens of the guest's kernel\n");
	printf("  %d CPUs: feeder %d, bridge (both its threads) %d, floor %d, frame readers %d and %d%s\n", cpus,
	       feeder_cpu % cpus, bridge_cpu % cpus, floor_cpu % cpus, bridge_reader_cpu % cpus,
	       floor_reader_cpu % cpus, cpus < wanted_cpus ? " (too few: some share one)" : "");
	printf("  wake-ups: context switches of all threads of each process and its children; CPU: their CPU clocks\n");

	Figures f[2];
	// The first points fault in the code and the pages of both.
	run(streams, 200, steady, f);
	int rounds = quick ? 2 : 3, count = quick ? 2000 : 5000;
	bool complete = true;
	std::vector<std::vector<std::vector<double>>> ratios;
	for (int r = 1; r <= rounds; r++) {
		printf("\nround %d of %d\n", r, rounds);
		ratios.emplace_back();
		for (const Pattern *pattern : patterns) {
			run(streams, count, *pattern, f);
			complete &= print(*pattern, count, f);
			ratios.back().push_back(goal_ratios(f));
		}
		fflush(stdout);
	}
	print_summary(ratios);
	for (Stream &s : streams)
		close(s.fd);
	fflush(stdout);

	bool idled = idle(bed, *streams[0].pen, bridge, quick ? 3000 : 10000);
	fflush(stdout);
	int rc = bridge->stop();
	if (rc != 0)
		fprintf(stderr, "the bridge ended with %d:\n%s\n", rc, bridge->log().c_str());
	floor.signal(SIGTERM);
	floor.wait(5000);
	if (!complete)
		fprintf(stderr, "points were lost or reordered: the figures above do not measure the same work\n");
	return complete && idled && rc == 0 ? 0 : 1;
}

} // namespace

// bridge_bench_guest [--quick]
// bridge_bench_guest --floor /dev/hidrawN   (the floor forwarder itself)
int main(int argc, char **argv)
{
	if (argc > 2 && !strcmp(argv[1], "--floor"))
		return floor_main(argv[2]);
	return bench_main(argc > 1 && !strcmp(argv[1], "--quick"));
}
