#!/bin/sh
# Runs the benchmarks and writes their figures to bench/results/ (not committed):
#   bench.sh [--quick]
# The reader benchmark (latency, idle CPU, throughput, zero-loss rate,
# allocations, attach cost), instruction counts under callgrind, and the
# micro-benchmarks, then the bridge against a bare forwarder in a guest on
# the real kernel. Takes about four minutes.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build" -DPENDISPLAY_BENCH=ON >/dev/null
bench=$top/build/bench
results=$top/bench/results
mkdir -p "$results"
stamp=$(date +%Y%m%d-%H%M%S)
quick=${1:-}

"$bench/reader_bench" $quick "$results/reader-$stamp.json" | tee "$results/reader-$stamp.txt"

# Instructions are counted, not timed, so they compare across machines.
# Each run gates a batch of REPORTS reports and an idle spell ended by one
# more report; the reader's own thread zeroes and dumps its counters at the
# gates. Per report and per idle cycle follow from the two dumps:
#   batch = N p + (cycles - N) i,  idle = p + (cycles - 1) i
# The virtual digitizer's own code (its read) is counted apart, a real
# device costs no such instructions; so is the benchmark's stamp, which
# every reader's callback runs alike.
# PENDISPLAY_BENCH_BASELINE=DIR adds the library found in DIR (an earlier
# build) as a row "baseline", counted in the same run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
reports=600
count() { # name reader thread_function cycle_call [libdir]
	(
		if [ -n "${5:-}" ]; then
			LD_LIBRARY_PATH=$5
			export LD_LIBRARY_PATH
		fi
		valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$work/$1.%p" \
			"$bench/reader_bench" --callgrind "$2" $reports 300 >/dev/null 2>&1
	)
	batch=$("$bench/callgrind_figures" "$3" "$4" "$work/$1".* | awk '$2 == "reports" {print $3, $4, $5, $6}')
	idle=$("$bench/callgrind_figures" "$3" "$4" "$work/$1".* | awk '$2 == "idle" {print $3, $4, $5}')
	echo "$1 $reports $batch $idle" | awk '{
		n = $2; bi = $3; bc = $4; be = $5; bs = $6; ii = $7; ic = $8
		# Solve the two equations for p (per report) and i (per idle cycle).
		a = bc - n; b = ic - 1
		det = n * b - a
		p = det != 0 ? (bi * b - a * ii) / det : bi / n
		i = b > 0 ? (ii - p) / b : 0
		e = be / n
		st = bs / n
		printf "  %-9s %10.0f %10.0f %10.0f %12.0f %14s\n", $1, p, e, st, p - e - st, (b > 0 ? sprintf("%.0f", i) : "- (blocks)")
	}'
}
{
	echo
	echo "user-space instructions (callgrind), per report and per idle 1 ms cycle"
	echo "  per report: all, of it the virtual digitizer's read, the benchmark's stamp (the same"
	echo "  callback work in every reader), and what is left: the reader's own"
	printf '  %-9s %10s %10s %10s %12s %14s\n' reader "per report" emulator stamp "reader's own" "per idle cycle"
	if [ -n "${PENDISPLAY_BENCH_BASELINE:-}" ]; then
		count baseline library thread1 poll "$PENDISPLAY_BENCH_BASELINE"
	fi
	count library library thread1 "QThread::eventDispatcher() const"
	count hidapi hidapi HidapiReader poll
	count floor floor FloorReader poll
} | tee -a "$results/reader-$stamp.txt"

echo
"$bench/micro_bench" --benchmark_min_time=0.2 --benchmark_out="$results/micro-$stamp.json" \
	--benchmark_out_format=json | tee -a "$results/reader-$stamp.txt"

# The bridge against a bare hidraw-to-uinput forwarder, in a guest, the
# bridge's two threads sharing one CPU as on a loaded desktop: rounds of 1 kHz
# and of bursts of 8 every 8 ms give ratios bridge/floor of latency, CPU and
# wake-ups per point with their goals; then the bridge's wake-ups a second
# and CPU idle (pen silent, unplugged, absent). Ends non-zero only when it
# could not measure.
echo
"$top/tests/kernel/bridge-bench-guest.sh" "$top/build" $quick | tee -a "$results/reader-$stamp.txt"

echo
echo "figures: $results/reader-$stamp.json, $results/micro-$stamp.json"
echo "table:   $results/reader-$stamp.txt"
echo "plot:    $results/reader-$stamp-latency.png"
