#!/bin/sh
# Runs each test of a GoogleTest program in a process of its own, as ctest
# does on the host, so every test starts from a freshly loaded library:
#   each-test.sh PROGRAM [--gtest_filter=PATTERN]
program=$1
shift
list=$(mktemp)
if ! "$program" --gtest_list_tests "$@" >"$list"; then
	echo "each-test: $program cannot list its tests"
	exit 1
fi
tests=""
suite=""
while IFS= read -r line; do
	case $line in
	"  "*)
		name=${line#  }
		tests="$tests $suite${name%%  #*}"
		;;
	*)
		suite=${line%%  #*}
		;;
	esac
done <"$list"
rm -f "$list"

count=0
failures=""
for t in $tests; do
	count=$((count + 1))
	"$program" --gtest_filter="$t" || failures="$failures $t"
done
if [ "$count" -eq 0 ]; then
	echo "each-test: no test matches $*"
	exit 1
fi
if [ -n "$failures" ]; then
	echo "each-test: $count tests, failed:$failures"
	exit 1
fi
echo "each-test: $count tests passed"
