// Micro-benchmarks of the pure pieces: the xrandr line parser, one report's read and mapping, the registry's take.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "pendisplay_diag.h"
#include "virtual_digitizer.h"

namespace {

const char *const lines[] = {
	test_pen::desktop,
	"eDP-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 344mm x 194mm\n",
	"DP-1 connected (normal left inverted right x axis y axis)\n",
	"VGA-1 connected 1024x768+100\n",
};

void parse_screen_parameter(benchmark::State &state)
{
	std::string line = lines[state.range(0)];
	for (auto _ : state)
		benchmark::DoNotOptimize(ParseScreenParameter(line.data()));
}
BENCHMARK(parse_screen_parameter)->DenseRange(0, 3);

int delivered;
void on_point(tagPEN_POINT *, const char *) { delivered++; }
tagLISTENER_GROUP listener = {on_point, nullptr, "micro"};

// PrintMsg: one read, the decode and mapping, the registry's take and the
// callback; the injection (one send) is timed with it.
void read_decode_deliver(benchmark::State &state)
{
	virtual_hid::Bed bed;
	virtual_hid::Hidraw pen = bed.hidraw(0, test_pen::vendor, test_pen::product);
	fd = open("/dev/hidraw0", O_RDWR | O_NONBLOCK);
	globel_expand_with = 1920, globel_expand_height = 1080, globel_primary_x = 1920, globel_primary_y = 0;
	if (GetListernerGroupSize() == 0)
		appendListerner(&listener);
	virtual_hid::Bytes report = test_pen::report(10846, 6782, 512);
	for (auto _ : state) {
		pen.inject(report);
		PrintMsg();
	}
	close(fd);
	fd = -1;
}
BENCHMARK(read_decode_deliver);

void registry_take(benchmark::State &state)
{
	if (GetListernerGroupSize() == 0)
		appendListerner(&listener);
	for (auto _ : state)
		benchmark::DoNotOptimize(takeListerner());
}
BENCHMARK(registry_take);

} // namespace

BENCHMARK_MAIN();
