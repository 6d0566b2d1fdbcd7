#!/bin/sh
# Installs what is needed, builds and runs the whole test suite: a plain
# build (and its core tests under valgrind memcheck), then AddressSanitizer
# with UndefinedBehaviorSanitizer, then ThreadSanitizer, each in a folder of
# its own; then the fuzzers, each for PENDISPLAY_FUZZ_SECONDS (default 60).
# The Debian packages, built from the committed tree, come before the
# suites: the guest installs them. First of all, the formatting check.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/install-deps.sh"
# The layout .clang-format writes down: applying it must change nothing.
"$top/scripts/check-format.sh"
# Includes run down the layers: library, desktop layer, front ends.
"$top/scripts/check-layers.sh"

jobs=$(nproc)
run_suite() {
	dir=$1
	shift
	echo "== $dir"
	"$top/scripts/build.sh" "$dir" "$@"
	rm -rf "$dir/sanitizer-logs" "$dir/stress-figures.txt"
	status=0
	ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
	# Sanitizer reports go to files, since tests capture standard error. A
	# report from a child process need not fail its test: print every one,
	# and count it as a failure.
	for log in "$dir"/sanitizer-logs/*; do
		[ -s "$log" ] || continue
		echo "== $log"
		cat "$log"
		status=1
	done
	[ "$status" -eq 0 ] || exit 1
}

# The Debian packages first: the guest's login tests install them.
"$top/scripts/package.sh" "$top/build-deb"
run_suite build -DPENDISPLAY_BENCH=ON
# The plain suite includes the guest boots on the real kernel (label kernel);
# a build that registered none of them has lost them.
if ! ctest --test-dir build -N -L kernel | grep '^ *Test *#' | grep -qv 'kernel\.GuestImage$'; then
	echo "no guest tests on the real kernel were registered" >&2
	exit 1
fi
"$top/scripts/memcheck.sh" build
run_suite build-asan -DPENDISPLAY_SANITIZE=address,undefined
run_suite build-tsan -DPENDISPLAY_SANITIZE=thread
"$top/scripts/fuzz.sh" "${PENDISPLAY_FUZZ_SECONDS:-60}"

for dir in build build-asan build-tsan; do
	echo "== stress figures ($dir)"
	cat "$dir/stress-figures.txt"
done
echo "all test suites passed"
