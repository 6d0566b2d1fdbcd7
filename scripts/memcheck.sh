#!/bin/sh
# Runs the core tests of a plain build under valgrind memcheck, one process
# a test as ctest does, in parallel: memcheck.sh [BUILD_DIR]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
core="library_only_test registry_test attach_test reader_test command_channel_test"

list=$(mktemp)
trap 'rm -f "$list"' EXIT
for exe in $core; do
	"$build/tests/$exe" --gtest_list_tests | awk -v exe="$build/tests/$exe" '
		/^[^ ]/ { suite = $1 }
		/^  / { print exe, suite $1 }' >>"$list"
done

echo "memcheck: $(wc -l <"$list") tests"
# Each line: executable and test name; a failing test prints its log.
xargs -P "$(nproc)" -L 1 sh -c '
	log=$(mktemp)
	if valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
		"$0" --gtest_filter="$1" >"$log" 2>&1; then
		rm -f "$log"
	else
		echo "memcheck FAILED: $1"; cat "$log"; rm -f "$log"; exit 255
	fi' <"$list"
echo "memcheck: no errors"
