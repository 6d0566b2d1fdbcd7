// The three readers the benchmark compares on the same virtual digitizer streams.
#ifndef PENDISPLAY_BENCH_READERS_H
#define PENDISPLAY_BENCH_READERS_H

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

constexpr int max_samples = 1 << 20;

// Where a reader stamps each report it delivers: the report carries its
// sequence number in raw x (low 16 bits) and pressure (high 16 bits).
struct Arrivals {
	std::vector<int64_t> at_ns = std::vector<int64_t>(max_samples, -1);
	std::atomic<long> delivered{0};
	std::atomic<pid_t> tid{0};
	bool count_only = false; // under callgrind: no clock reads in the callback
	// Under callgrind, the reader's own thread gates its counters: zeroed at
	// delivery gate_from, dumped as "reports" gate_reports deliveries later
	// and zeroed again, dumped as "idle" at the delivery after that.
	long gate_from = -1;
	long gate_reports = 0;
	void stamp(uint32_t seq);
};

int64_t now_ns();
uint32_t sequence_of(int x_raw, int pressure_raw);

// (a) the library, attached and called back as a host sees it.
class LibraryReader {
public:
	explicit LibraryReader(Arrivals &arrivals);
	pthread_t thread() const;
};

// (b) hidapi: hid_open_path, then processEvents and hid_read_timeout(.., 8, 1).
class HidapiReader {
public:
	HidapiReader(const std::string &node, Arrivals &arrivals);
	~HidapiReader();

private:
	std::atomic<bool> stop_{false};
	std::thread thread_;
};

// (c) the floor: a thread blocked in poll(-1), then read.
class FloorReader {
public:
	FloorReader(const std::string &node, Arrivals &arrivals);
	~FloorReader();

private:
	int fd_;
	int wake_[2];
	std::thread thread_;
};

// CPU time and wake-ups of one thread.
struct ThreadUsage {
	int64_t cpu_ns;
	long switches;
};
ThreadUsage usage_of(pid_t tid);

#endif
