#!/bin/sh
# Fails when clang-format 14 would change a tracked C or C++ file, and shows
# how: check-format.sh [--apply]  (--apply rewrites the files instead).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "check-format.sh: clang-format 14 is not installed" >&2; exit 1; }
# Another version lays some constructs out differently; do not judge by it.
"$format" --version | grep -q 'version 14\.' ||
	{ echo "check-format.sh: $format is not clang-format 14" >&2; exit 1; }

files=$(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = --apply ]; then
	# shellcheck disable=SC2086
	"$format" -i --style=file $files
	exit 0
fi

changed=""
for f in $files; do
	if ! "$format" --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -; then
		changed="$changed $f"
	fi
done
if [ -n "$changed" ]; then
	echo "check-format.sh: clang-format would change:$changed" >&2
	echo "apply it with scripts/check-format.sh --apply" >&2
	exit 1
fi
echo "check-format.sh: every C and C++ file is formatted"
