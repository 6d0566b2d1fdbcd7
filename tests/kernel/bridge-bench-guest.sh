#!/bin/sh
# Runs the bridge's benchmark on the real kernel inside a guest:
#   bridge-bench-guest.sh BUILD [--quick]
# BUILD is a build folder configured with -DPENDISPLAY_BENCH=ON. The guest
# gets five CPUs, laid out as on a loaded desktop: the bridge's two threads
# share one, the floor forwarder has one, the feeder and the two frame
# readers one each. Rounds (three, two with --quick) of a device's two
# patterns, 1 kHz and bursts of 8 every 8 ms, fed to both pens at once:
# ratios bridge/floor of latency, CPU and wake-ups per point, with the goals
# beside them. Then the bridge's wake-ups and CPU idle: pen silent, pen
# unplugged, started with no pen (10 s each, 3 s with --quick). Under
# software emulation absolute times say nothing; wake-ups are counts. Ends
# non-zero only when it could not measure (a point lost or reordered, a
# bridge that did not start or ended), never on a figure.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
cmake --build "$build" --target bridge_bench_guest pendisplay-tool -j "$(nproc)" >/dev/null
cache=$(sed -n 's/^PENDISPLAY_GUEST_CACHE:PATH=//p' "$build/CMakeCache.txt")
PENDISPLAY_GUEST_CPUS=${PENDISPLAY_GUEST_CPUS:-5}
export PENDISPLAY_GUEST_CPUS
# PENDISPLAY_BENCH_TIMES=1 adds emulation's own times, to look at, not to quote.
exec "$here/run-guest.sh" ${cache:+--cache "$cache"} --extra "$build/pendisplay-tool" \
	--extra /lib/systemd/systemd-udevd --extra /bin/udevadm --extra /lib/udev/rules.d \
	${PENDISPLAY_BENCH_TIMES:+--env PENDISPLAY_BENCH_TIMES=1} \
	"$build/tests/kernel/bridge_bench_guest" "$@"
