#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, all at once:
#   fuzz.sh [SECONDS]   (default 60; a longer local run: fuzz.sh 3600)
# Any finding fails the run; the crashing input is left in build-fuzz/.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$top/build-fuzz
CC=clang CXX=clang++ "$top/scripts/build.sh" "$build" -DPENDISPLAY_TESTS=OFF -DPENDISPLAY_FUZZ=ON \
	-DPENDISPLAY_SANITIZE=address,undefined >/dev/null

pids=""
for target in parse_screen_parameter pen_report shell_capture; do
	work=$build/corpus-$target
	mkdir -p "$work"
	(cd "$build" && "./fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
		"$work" "$top/fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1) &
	pids="$pids $!:$target"
done

failed=0
for entry in $pids; do
	pid=${entry%%:*}
	target=${entry#*:}
	if wait "$pid"; then
		runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$target.log")
		echo "fuzz $target: $runs executions, no findings"
	else
		echo "fuzz $target: FINDING"
		tail -n 40 "$build/fuzz-$target.log"
		failed=1
	fi
done
exit $failed
