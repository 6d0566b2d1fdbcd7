// The library, hidapi and a bare poll loop, each reading reports into the same kind of stamp.
#include "readers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <ctime>
#include <string>
#include <fstream>
#include <hidapi/hidapi.h>

#include "pendisplay.h"
#include "stream_redirect.h"

namespace {

// The callback gets no pointer to its reader, so the stamps are reached through this single slot;
// it serves one LibraryReader at a time.
Arrivals *library_arrivals;

pid_t current_tid()
{
	return pid_t(syscall(SYS_gettid));
}

void on_library_point(tagPEN_POINT *p, const char *)
{
	// The benchmark's monitor is 21691 pixels wide at x 0: x is raw x.
	library_arrivals->stamp(sequence_of(p->x, p->pressure));
}

tagLISTENER_GROUP listener = {on_library_point, nullptr, "bench"};

// The peers decode and map like the library does, on the same geometry.
volatile long width = 21691, height = 13563, origin_x = 0, origin_y = 0;

void decode_and_stamp(const unsigned char *r, Arrivals &arrivals)
{
	PEN_POINT p;
	// Coordinates are little-endian: bytes 5E 2A give 0x2A5E, or 10846. The volatile geometry
	// forces the multiplication and division to happen, though at this width they return the raw
	// value.
	p.x = int32_t(uint32_t(int64_t(r[2] | r[3] << 8) * int32_t(width) / 21691) + uint32_t(origin_x));
	p.y = int32_t(uint32_t(int64_t(r[4] | r[5] << 8) * int32_t(height) / 13563) + uint32_t(origin_y));
	p.pressure = r[6] | r[7] << 8;
	arrivals.stamp(sequence_of(p.x, p.pressure));
}

} // namespace

int64_t now_ns()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Undoes the split made when sending: 70000 travels as x 4464 and pressure 1, and 4464 + 1 * 65536
// is 70000 again.
uint32_t sequence_of(int x_raw, int pressure_raw)
{
	return uint32_t(x_raw & 0xFFFF) | uint32_t(pressure_raw & 0xFFFF) << 16;
}

void Arrivals::stamp(uint32_t seq)
{
	if (count_only) {
		// Client requests act on the calling thread's counters only.
		long n = delivered.fetch_add(1, std::memory_order_relaxed) + 1;
		// With gate_from 100 and 1000 reports, delivery 100 zeroes the counters, 1100 dumps the
		// batch and zeroes again, and 1101 dumps the idle spell.
		if (n == gate_from) {
			CALLGRIND_ZERO_STATS;
		} else if (n == gate_from + gate_reports) {
			CALLGRIND_DUMP_STATS_AT("reports");
			CALLGRIND_ZERO_STATS;
		} else if (n == gate_from + gate_reports + 1) {
			CALLGRIND_DUMP_STATS_AT("idle");
		}
		return;
	}
	// Matters for the library, whose thread is known only from its first callback; the other
	// readers set tid before reading.
	if (!tid)
		tid = current_tid();
	// Higher numbers are still counted as delivered, just not timed.
	if (seq < uint32_t(max_samples))
		at_ns[seq] = now_ns();
	delivered++;
}

LibraryReader::LibraryReader(Arrivals &arrivals)
{
	// Must precede registration, since a callback may come as soon as the listener is known.
	library_arrivals = &arrivals;
	SilencedStdout quiet;
	GetDeviceStatus();
	RegisterEvents(&listener);
}

HidapiReader::HidapiReader(const std::string &node, Arrivals &arrivals)
{
	// The node name is copied because the thread can outlive the argument; arrivals is a reference
	// and must outlive the thread.
	thread_ = std::thread([this, node, &arrivals] {
		hid_device *dev = hid_open_path(node.c_str());
		if (!dev) {
			fprintf(stderr, "hidapi: cannot open %s\n", node.c_str());
			return;
		}
		arrivals.tid = current_tid();
		unsigned char buf[8];
		while (!stop_) {
			QCoreApplication::processEvents(QEventLoop::AllEvents);
			// The 1 ms timeout bounds how long a stop request waits, at the price of about a
			// thousand wake-ups a second when idle.
			if (hid_read_timeout(dev, buf, 8, 1) == 8)
				decode_and_stamp(buf, arrivals);
		}
		hid_close(dev);
	});
}

HidapiReader::~HidapiReader()
{
	stop_ = true;
	thread_.join();
}

FloorReader::FloorReader(const std::string &node, Arrivals &arrivals)
{
	fd_ = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (pipe(wake_) < 0)
		wake_[0] = wake_[1] = -1;
	thread_ = std::thread([this, &arrivals] {
		arrivals.tid = current_tid();
		pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
		unsigned char buf[8];
		for (;;) {
			// Sleeps without a timeout, so an idle reader costs nothing; an interrupted poll is
			// simply repeated.
			if (poll(p, 2, -1) <= 0)
				continue;
			if (p[1].revents)
				break;
			if (read(fd_, buf, 8) == 8)
				decode_and_stamp(buf, arrivals);
		}
	});
}

FloorReader::~FloorReader()
{
	// The byte makes poll return, and the loop checks the pipe before the device. Joining before
	// the closes keeps the thread from using closed descriptors.
	if (write(wake_[1], "x", 1) < 0) {
	}
	thread_.join();
	close(fd_);
	close(wake_[0]);
	close(wake_[1]);
}

ThreadUsage usage_of(pid_t tid)
{
	// Stays at zero if the thread's files can't be read, as with a tid of 0.
	ThreadUsage u = {0, 0};
	std::string task = "/proc/self/task/" + std::to_string(tid);
	std::ifstream(task + "/schedstat") >> u.cpu_ns; // nanoseconds on a CPU
	std::ifstream status(task + "/status");
	std::string key;
	long value;
	while (status >> key) {
		if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
			status >> value;
			u.switches += value;
		}
	}
	return u;
}
