#!/bin/sh
# Installs what is needed, builds and runs the whole test suite: a plain
# build, then AddressSanitizer with UndefinedBehaviorSanitizer, then
# ThreadSanitizer, each in a folder of its own.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/install-deps.sh"

jobs=$(nproc)
run_suite() {
	dir=$1
	shift
	echo "== $dir"
	"$top/scripts/build.sh" "$dir" "$@"
	rm -rf "$dir/sanitizer-logs"
	if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
		# Sanitizer reports go to files, since tests capture standard error.
		cat "$dir"/sanitizer-logs/* 2>/dev/null || true
		exit 1
	fi
}

run_suite build
run_suite build-asan -DPENDISPLAY_SANITIZE=address,undefined
run_suite build-tsan -DPENDISPLAY_SANITIZE=thread
echo "all test suites passed"
