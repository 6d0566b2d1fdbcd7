// The reader benchmarks' harness: stamping, sending rounds and percentiles.
#include "reader_streams.h"

#include <algorithm>
#include <chrono>
#include <thread>

// Holds the part of the comparison that doesn't depend on how reports travel. After reset(),
// send() notes the time under the report's number and hands it to the derived class's inject();
// the reader's stamp() notes the arrival under the same number, so latency is the difference of
// two array entries.
const char *const reader_names[3] = {"library", "hidapi", "floor"};

ReaderStreams::ReaderStreams()
{
	for (auto &s : sent)
		s.assign(max_samples, -1);
}

void ReaderStreams::reset()
{
	// The thread ids stay, since the reader threads outlive a run.
	for (int r = 0; r < 3; r++) {
		std::fill(arrivals[r].at_ns.begin(), arrivals[r].at_ns.end(), -1);
		std::fill(sent[r].begin(), sent[r].end(), -1);
		arrivals[r].delivered = 0;
	}
}

void ReaderStreams::send(int r, uint32_t seq)
{
	// Stamped first, so the cost of the injection counts as latency; seq must be below
	// max_samples.
	sent[r][seq] = now_ns();
	inject(r, test_pen::report(uint16_t(seq), 0, uint16_t(seq >> 16)));
}

void ReaderStreams::inject_round(uint32_t seq)
{
	for (int k = 0; k < 3; k++)
		send(int((seq + uint32_t(k)) % 3), seq);
}

void ReaderStreams::wait_for_reader_threads() const
{
	while (!arrivals[1].tid || !arrivals[2].tid)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

IdleUsage idle_usage(const ReaderStreams &b, double seconds)
{
	ThreadUsage before[3], after[3];
	for (int r = 0; r < 3; r++)
		before[r] = usage_of(b.arrivals[r].tid);
	std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
	for (int r = 0; r < 3; r++)
		after[r] = usage_of(b.arrivals[r].tid);
	IdleUsage u;
	for (int r = 0; r < 3; r++) {
		u.cpu_ns[r] = double(after[r].cpu_ns - before[r].cpu_ns);
		u.wakeups[r] = double(after[r].switches - before[r].switches) / seconds;
	}
	return u;
}

Percentiles percentiles(std::vector<double> v)
{
	if (v.empty())
		return {0, 0, 0, 0};
	std::sort(v.begin(), v.end());
	// For 3000 values the p99 is index 2970; the minimum keeps q near 1 inside the vector.
	auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
	return {at(0.5), at(0.99), at(0.999), long(v.size())};
}
