#!/bin/sh
# Runs the bridge's benchmark on the real kernel inside a guest:
#   bridge-bench-guest.sh BUILD [--quick]
# BUILD is a build folder configured with -DPENDISPLAY_BENCH=ON. The guest
# gets six CPUs: the feeder, the bridge (two threads), the floor and the two frame
# readers each on one of its own. Prints ratios bridge/floor only: under
# software emulation absolute times say nothing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
cmake --build "$build" --target bridge_bench_guest pendisplay-tool -j "$(nproc)" >/dev/null
cache=$(sed -n 's/^PENDISPLAY_GUEST_CACHE:PATH=//p' "$build/CMakeCache.txt")
PENDISPLAY_GUEST_CPUS=${PENDISPLAY_GUEST_CPUS:-6}
export PENDISPLAY_GUEST_CPUS
# PENDISPLAY_BENCH_TIMES=1 adds emulation's own times, to look at, not to quote.
exec "$here/run-guest.sh" ${cache:+--cache "$cache"} --extra "$build/pendisplay-tool" \
	${PENDISPLAY_BENCH_TIMES:+--env PENDISPLAY_BENCH_TIMES=1} \
	"$build/tests/kernel/bridge_bench_guest" "$@"
