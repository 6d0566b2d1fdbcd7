#!/bin/bash
# Hunts flaky tests: runs the test command (or some tests) again and again,
# each run pinned to a pair of cores with a CPU burner on the same pair, and
# lists what failed, with the logs kept.
#
#   flake-hunt.sh [--runs N] [--parallel] [--burners K] [--out DIR]
#       the whole test command, each run from a fresh clone of HEAD, as CI
#       runs it (CI=true); with --parallel the runs go side by side, each on
#       a pair of cores of its own (in waves when there are too few)
#   flake-hunt.sh --build DIR (-R REGEX | -L LABEL) [--runs N] [--burners K]
#       only those tests of a built folder, N rounds one after another
#
# --burners: busy loops on each run's pair beside it (default 1);
# --first-core N: the pairs start at core N (default 0). The logs and a
# summary go to --out (default flake-hunt/<date>-<time>/).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

runs=5 parallel=0 burners=1 out="" build="" select=() first_core=0
while [ $# -gt 0 ]; do
	case $1 in
	--runs) runs=$2; shift ;;
	--parallel) parallel=1 ;;
	--burners) burners=$2; shift ;;
	--first-core) first_core=$2; shift ;;
	--out) out=$2; shift ;;
	--build) build=$2; shift ;;
	-R | -L) select=("$1" "$2"); shift ;;
	-h | --help) sed -n '2,/^set -eu/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
	*) echo "flake-hunt.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
	esac
	shift
done
if [ -n "$build" ] && [ ${#select[@]} -eq 0 ]; then
	echo "flake-hunt.sh: --build needs -R REGEX or -L LABEL" >&2
	exit 2
fi
out=${out:-$top/flake-hunt/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)

cores=$(nproc --all)
pairs=$(((cores - first_core) / 2))
[ "$pairs" -ge 1 ] || { echo "flake-hunt.sh: needs 2 cores" >&2; exit 2; }

# The pair of cores for slot K: 0,1 then 2,3 and so on.
pair_of() { local first=$((2 * $1 + first_core)); echo "$first,$((first + 1))"; }

burner_pids=()
start_burners() {
	local pair=$1 i
	for ((i = 0; i < burners; i++)); do
		taskset -c "$pair" sh -c 'while :; do :; done' &
		burner_pids+=($!)
	done
}
stop_burners() {
	[ ${#burner_pids[@]} -eq 0 ] || kill "${burner_pids[@]}" 2>/dev/null || true
	burner_pids=()
}
trap stop_burners EXIT

# What a run's log says failed: ctest's list, a sanitizer report, or the
# step that stopped the command.
failures_in() {
	local log=$1
	sed -n '/The following tests FAILED:/,/^Errors while running/p' "$log" |
		grep -E '^[[:space:]]*[0-9]+ - ' | sed 's/^[[:space:]]*[0-9]* - /  /' || true
	grep -E '^== .*/sanitizer-logs/' "$log" | sed 's/^== /  sanitizer report: /' || true
}

# One run of the whole test command from a fresh clone, on a pair of cores.
whole_run() {
	local k=$1 pair=$2 clone="$out/clone-$1" log="$out/run-$1.log" start end status=0
	rm -rf "$clone"
	git clone -q "$top" "$clone"
	start=$(date +%s)
	(cd "$clone" && CI=true taskset -c "$pair" ./scripts/test.sh) >"$log" 2>&1 || status=$?
	end=$(date +%s)
	for dir in build build-asan build-tsan; do
		[ -f "$clone/$dir/Testing/Temporary/LastTest.log" ] &&
			cp "$clone/$dir/Testing/Temporary/LastTest.log" "$out/run-$k.$dir.LastTest.log"
	done
	echo "run $k on cores $pair: status $status, $((end - start)) s" >"$out/run-$k.result"
	failures_in "$log" >>"$out/run-$k.result"
	rm -rf "$clone"
}

# One round of the chosen tests in a built folder.
tests_run() {
	local k=$1 pair=$2 log="$out/run-$1.log" start end status=0
	start=$(date +%s)
	taskset -c "$pair" ctest --test-dir "$build" --output-on-failure -j 2 "${select[@]}" >"$log" 2>&1 || status=$?
	end=$(date +%s)
	echo "run $k on cores $pair: status $status, $((end - start)) s" >"$out/run-$k.result"
	failures_in "$log" >>"$out/run-$k.result"
}

run_one() {
	if [ -n "$build" ]; then tests_run "$@"; else whole_run "$@"; fi
}

if [ "$parallel" -eq 1 ] && [ -z "$build" ]; then
	wave=$pairs
else
	wave=1
fi
for ((first = 1; first <= runs; first += wave)); do
	pids=()
	for ((k = first; k < first + wave && k <= runs; k++)); do
		pair=$(pair_of $((k - first)))
		start_burners "$pair"
		run_one "$k" "$pair" &
		pids+=($!)
	done
	wait "${pids[@]}" || true
	stop_burners
done

{
	echo "flake hunt: $runs run(s) of ${build:+${select[*]} in }${build:-the test command}, $burners burner(s) a pair"
	cat "$out"/run-*.result
} | tee "$out/summary.txt"
! grep -q 'status [1-9]' "$out"/run-*.result
