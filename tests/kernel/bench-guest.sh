#!/bin/sh
# Runs the reader benchmark on the real kernel's hidraw inside a guest:
#   bench-guest.sh BUILD [--quick]
# BUILD is a build folder configured with -DPENDISPLAY_BENCH=ON. Prints
# ratios between the library, hidapi and a poll floor only: under software
# emulation absolute times say nothing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
cmake --build "$build" --target reader_bench_guest -j "$(nproc)" >/dev/null
exec "$here/run-guest.sh" "$build/tests/kernel/reader_bench_guest" "$@"
