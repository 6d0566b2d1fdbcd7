#!/bin/sh
# Runs the benchmarks and writes their figures to bench/results/ (not committed):
#   bench.sh [--quick]
# The reader benchmark (latency, idle CPU, throughput, zero-loss rate,
# allocations, attach cost), instruction counts under callgrind, and the
# micro-benchmarks. Takes about four minutes.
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
# Two runs a reader differ only in the number of reports (or of idle
# cycles); the difference over the count is the cost of one.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { # reader reports idle_ms -> "instructions polls" of its thread
	valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$work/$1-$2-$3.%p" \
		"$bench/reader_bench" --callgrind "$1" "$2" "$3" >/dev/null 2>&1
	# The reader's thread is the one of those running FUNCTION with the most polls.
	"$bench/callgrind_figures" "$4" "$work/$1-$2-$3".* | sort -k3 -n | tail -n 1 | awk '{print $2, $3}'
}
{
	echo
	echo "user-space instructions (callgrind), per report and per idle 1 ms cycle"
	printf '  %-8s %14s %14s\n' reader "per report" "per idle cycle"
	for entry in library:thread1 hidapi:HidapiReader floor:FloorReader; do
		reader=${entry%%:*}
		fn=${entry#*:}
		set -- $(run "$reader" 300 0 "$fn") $(run "$reader" 900 0 "$fn") \
			$(run "$reader" 300 300 "$fn") $(run "$reader" 300 900 "$fn")
		# $2 $3: 300 reports; $4 $5: 900 reports; $6 $7 and $8 $9: 300 reports
		# with 300 and 900 ms of idling after them (instructions, polls).
		echo "$reader $*" | awk '{
			idle = ($9 - $7) > 0 ? ($8 - $6) / ($9 - $7) : 0
			extra_idle = ($5 - 900) - ($3 - 300)
			per_report = ($4 - $2 - idle * extra_idle) / 600
			printf "  %-8s %14.0f %14s\n", $1, per_report, (idle > 0 ? sprintf("%.0f", idle) : "- (blocks)")
		}'
	done
} | tee -a "$results/reader-$stamp.txt"

echo
"$bench/micro_bench" --benchmark_min_time=0.2 --benchmark_out="$results/micro-$stamp.json" \
	--benchmark_out_format=json | tee -a "$results/reader-$stamp.txt"
echo
echo "figures: $results/reader-$stamp.json, $results/micro-$stamp.json"
echo "table:   $results/reader-$stamp.txt"
echo "plot:    $results/reader-$stamp-latency.png"
