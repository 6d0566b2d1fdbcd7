// The bridge's benchmark on the real kernel: pendisplay-tool bridge against a bare hidraw-to-uinput forwarder.
//
// Two uhid pens, one for the bridge and one for the floor: a forwarder that
// reads its hidraw node and writes the same evdev frame to a uinput device
// of its own, and does nothing else. Each 1 ms slot sends one report to each
// pen (in alternating order); each forwarder runs on a CPU of its own, the
// feeder and each frame reader on theirs, so no wake-up is a same-CPU
// hand-off. Every report goes to a pixel of its own, and its frame is found
// by its position. Emulated CPUs make absolute times meaningless: only the
// ratios bridge/floor, measured in one run, are printed.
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
#include <cstdio>
#include <cstring>
#include <memory>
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

// CPUs: the feeder (and the uhid devices' threads), each forwarder, each
// reader. The bridge runs two threads (the library's reader, which writes
// the frames, and the one that follows the screen and times the pen out),
// and gets a CPU for each, as on an idle desktop:
// on one CPU they would hand each point over on the same CPU.
constexpr int feeder_cpu = 0, bridge_cpu = 1, bridge_second_cpu = 5, floor_cpu = 2, bridge_reader_cpu = 3,
	      floor_reader_cpu = 4, wanted_cpus = 6;
int cpus = 1;

void pin(int cpu, int second = -1)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	CPU_SET(cpu % cpus, &set);
	if (second >= 0)
		CPU_SET(second % cpus, &set);
	pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

int64_t now_ns()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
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

// ---- The benchmark.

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
	long frames = 0, unmatched = 0, overflows = 0;
	int x = -1, y = -1;

	Stream(const char *n, kernel_hid::UhidDevice *p, int cpu) : name(n), pen(p), reader_cpu(cpu) {}
	void reset(int count)
	{
		sent.assign(size_t(count), -1);
		read_at.assign(size_t(count), -1);
		stamped.assign(size_t(count), -1);
		frames = unmatched = overflows = 0;
	}
	int64_t cpu_ns() const
	{
		clockid_t clock;
		timespec t;
		if (clock_getcpuclockid(pid, &clock) || clock_gettime(clock, &t))
			return 0;
		return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
	}
};

// Reads frames until stop, stamping each one when it is read.
void read_frames(Stream &s, const std::unordered_map<long, int> &where, const std::atomic<bool> &stop)
{
	pin(s.reader_cpu);
	input_event events[64];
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
			if (e.type == EV_SYN && e.code == SYN_DROPPED)
				s.overflows++;
			if (e.type != EV_SYN || e.code != SYN_REPORT)
				continue;
			s.frames++;
			auto found = where.find(position_key(s.x, s.y));
			if (found == where.end() || s.read_at[size_t(found->second)] >= 0) {
				s.unmatched++;
				continue;
			}
			s.read_at[size_t(found->second)] = now;
			s.stamped[size_t(found->second)] =
				int64_t(e.input_event_sec) * 1000000000 + int64_t(e.input_event_usec) * 1000;
		}
	}
}

struct Figures {
	Percentiles to_read, to_stamp;
	double cpu_per_point;
	long frames, unmatched, overflows;
};

void send(Stream &s, int seq)
{
	s.sent[size_t(seq)] = now_ns();
	s.pen->inject(test_pen::report(raw_x(seq), raw_y(seq), pressure));
}

// Sends count reports to each stream: burst of them back to back each
// period_us, interleaved, and gathers the figures of each stream.
void run(Stream (&streams)[2], int count, int burst, long period_us, Figures (&out)[2])
{
	std::unordered_map<long, int> where = positions(count);
	for (Stream &s : streams)
		s.reset(count);
	int64_t cpu_before[2] = {streams[0].cpu_ns(), streams[1].cpu_ns()};
	std::atomic<bool> stop{false};
	std::thread readers[2] = {std::thread(read_frames, std::ref(streams[0]), std::cref(where), std::cref(stop)),
				  std::thread(read_frames, std::ref(streams[1]), std::cref(where), std::cref(stop))};
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	for (int seq = 0; seq < count;) {
		for (int b = 0; b < burst && seq < count; b++, seq++) {
			int first = seq % 2;
			send(streams[first], seq);
			send(streams[1 - first], seq);
		}
		next.tv_nsec += period_us * 1000;
		while (next.tv_nsec >= 1000000000L) {
			next.tv_nsec -= 1000000000L;
			next.tv_sec++;
		}
		clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
		out[k].to_read = percentiles(to_read);
		out[k].to_stamp = percentiles(to_stamp);
		out[k].frames = s.frames;
		out[k].unmatched = s.unmatched;
		out[k].overflows = s.overflows;
		long points = std::max(1L, out[k].to_read.count);
		out[k].cpu_per_point = double(s.cpu_ns() - cpu_before[k]) / double(points);
	}
}

double ratio(double a, double b)
{
	return b > 0 ? a / b : 0;
}

void print(const char *title, int count, const Figures (&f)[2])
{
	printf("\n%s, %d reports to each\n", title, count);
	printf("  points read as frames: bridge %ld, floor %ld (other frames: %ld, %ld; overflows: %ld, %ld)\n",
	       f[0].to_read.count, f[1].to_read.count, f[0].unmatched, f[1].unmatched, f[0].overflows,
	       f[1].overflows);
	printf("  report to frame read, bridge/floor:     median %.2f, p99 %.2f\n",
	       ratio(f[0].to_read.median, f[1].to_read.median), ratio(f[0].to_read.p99, f[1].to_read.p99));
	printf("  report to frame written, bridge/floor:  median %.2f, p99 %.2f (the kernel's stamp)\n",
	       ratio(f[0].to_stamp.median, f[1].to_stamp.median), ratio(f[0].to_stamp.p99, f[1].to_stamp.p99));
	printf("  CPU per point (the forwarder's process), bridge/floor: %.2f\n",
	       ratio(f[0].cpu_per_point, f[1].cpu_per_point));
	if (getenv("PENDISPLAY_BENCH_TIMES"))
		printf("  emulated times, us: median %.0f / %.0f, p99 %.0f / %.0f, CPU per point %.1f / %.1f\n",
		       f[0].to_read.median / 1e3, f[1].to_read.median / 1e3, f[0].to_read.p99 / 1e3,
		       f[1].to_read.p99 / 1e3, f[0].cpu_per_point / 1e3, f[1].cpu_per_point / 1e3);
}

std::string self_path()
{
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	path[n > 0 ? n : 0] = 0;
	return path;
}

int bench_main(bool quick)
{
	cpus = std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
	prctl(PR_SET_TIMERSLACK, 1);
	// Children and threads take the CPUs of the thread that makes them.
	pin(feeder_cpu);
	kernel_hid::Bed bed;
	StubXrandr xrandr{test_pen::desktop};
	Stream streams[2] = {{"bridge", &bed.hidraw(test_pen::vendor, test_pen::product), bridge_reader_cpu},
			     {"floor", &bed.hidraw(floor_vendor, floor_product), floor_reader_cpu}};

	pin(bridge_cpu, bridge_second_cpu);
	BridgeProcess bridge({"--screen", std::to_string(screen_width) + "x" + std::to_string(screen_height),
			      "--proximity-timeout", "60000"});
	pin(floor_cpu);
	SpawnedProcess floor(self_path(), {"--floor", streams[1].pen->path()});
	pin(feeder_cpu);
	streams[0].pid = bridge.pid();
	streams[1].pid = floor.pid();

	std::string nodes[2] = {wait_for_device("pendisplay pen", 15000), wait_for_device(floor_name, 15000)};
	for (int k = 0; k < 2; k++) {
		streams[k].fd = nodes[k].empty() ? -1 : open(nodes[k].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		// The kernel stamps frames on the clock the sends are stamped on.
		int clock = CLOCK_MONOTONIC;
		if (streams[k].fd < 0 || ioctl(streams[k].fd, EVIOCSCLOCKID, &clock) < 0) {
			fprintf(stderr, "no event node of the %s\nbridge: %s\nfloor: %s\n", streams[k].name,
				bridge.log().c_str(), floor.err().c_str());
			return 1;
		}
	}
	printf("the bridge against the floor (hidraw to uinput, nothing else) on two uhid pens of the guest's kernel\n");
	printf("  %d CPUs: feeder %d, bridge %d and %d, floor %d, frame readers %d and %d%s\n", cpus,
	       feeder_cpu % cpus, bridge_cpu % cpus, bridge_second_cpu % cpus, floor_cpu % cpus,
	       bridge_reader_cpu % cpus, floor_reader_cpu % cpus,
	       cpus < wanted_cpus ? " (too few: some share one)" : "");

	Figures f[2];
	// The first points fault in the code and the pages of both.
	run(streams, 200, 1, 1000, f);
	int steady = quick ? 2000 : 5000;
	run(streams, steady, 1, 1000, f);
	print("1 kHz", steady, f);
	int bursts = quick ? 40 : 100, burst = 30;
	run(streams, bursts * burst, burst, 50000, f);
	std::string title = std::to_string(bursts) + " bursts of " + std::to_string(burst) +
			    " reports back to back, 50 ms apart";
	print(title.c_str(), bursts * burst, f);
	fflush(stdout);

	for (Stream &s : streams)
		close(s.fd);
	int rc = bridge.stop();
	if (rc != 0)
		fprintf(stderr, "the bridge ended with %d:\n%s\n", rc, bridge.log().c_str());
	floor.signal(SIGTERM);
	floor.wait(5000);
	return rc == 0 ? 0 : 1;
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
