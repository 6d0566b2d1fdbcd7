// The reader benchmarks' harness: three readers fed the same numbered reports, stamped when sent and when delivered.
//
// bench/reader_bench.cpp feeds them from the virtual digitizer, and
// tests/kernel/reader_bench_guest.cpp from uhid pens of the guest's kernel;
// each says how a report reaches reader r by its own inject().
#ifndef PENDISPLAY_BENCH_READER_STREAMS_H
#define PENDISPLAY_BENCH_READER_STREAMS_H

#include <cstdint>
#include <vector>

#include "readers.h"
#include "test_pen.h"

// The readers in their order: 0 the library, 1 hidapi, 2 the floor.
extern const char *const reader_names[3];

// A monitor as wide and high as the pen's full scale at (0, 0): the
// library's x and y are then the raw values.
constexpr char bench_desktop[] = "BENCH-1 connected 21691x13563+0+0 (normal) 0mm x 0mm\n";

class ReaderStreams {
public:
	ReaderStreams();
	virtual ~ReaderStreams() = default;

	// Forgets every stamp and delivery of the last run.
	void reset();
	// Stamps report seq as sent to reader r, then sends it.
	void send(int r, uint32_t seq);
	// One report to each reader, in a rotating order so none is always first.
	void inject_round(uint32_t seq);
	// Waits until the readers that run a thread of their own (hidapi and
	// the floor) have started it.
	void wait_for_reader_threads() const;

	Arrivals arrivals[3];
	std::vector<int64_t> sent[3];

protected:
	virtual void inject(int r, const test_pen::Bytes &report) = 0;
};

// Each reader thread's CPU time (ns) and wake-ups a second over the next
// seconds, while nothing is sent.
struct IdleUsage {
	double cpu_ns[3];
	double wakeups[3];
};
IdleUsage idle_usage(const ReaderStreams &b, double seconds);

struct Percentiles {
	double median, p99, p999;
	long count;
};
Percentiles percentiles(std::vector<double> v);

#endif
