#!/bin/sh
# Checks that includes run down the layers: the library, then the desktop
# layer (desktop/), then its two front ends (tools/pendisplay-tool/ and
# tools/pendisplay-settings/). The desktop layer and everything below it
# include nothing of a front end, and the settings window nothing of the
# command-line tool. Tests are left out: a front end's tests include it.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

tool=tools/pendisplay-tool
settings=tools/pendisplay-settings
status=0

# The front end a quoted include names, from the folders it is read in.
front_end_of() {
	if [ -f "$tool/$1" ]; then
		echo "$tool"
	elif [ -f "$settings/$1" ]; then
		echo "$settings"
	fi
}

# check FORBIDDEN FILES...: no file includes a header of FORBIDDEN.
check() {
	forbidden=$1
	shift
	for file in "$@"; do
		grep -o '^#include "[^"]*"' "$file" | sed 's/^#include "\(.*\)"$/\1/' | while read -r inc; do
			# A header beside the file is its own, not a front end's.
			[ -f "$(dirname "$file")/$inc" ] && [ "$(dirname "$file")" != "$tool" ] && continue
			case $(front_end_of "$inc") in
			"$forbidden" | "$forbidden"/*)
				echo "check-layers.sh: $file includes \"$inc\" from $(front_end_of "$inc")/"
				echo x >>"$failures"
				;;
			esac
		done
	done
}

failures=$(mktemp)
trap 'rm -f "$failures"' EXIT
below=$(git ls-files 'desktop/*.h' 'desktop/*.cpp' 'src/*' 'include/*' 'common/*' 'virtual/*' 'bench/*' 'fuzz/*' |
	grep -E '\.(h|c|cpp)$')
# shellcheck disable=SC2086
check tools $below
# shellcheck disable=SC2086
check "$tool" $(git ls-files "$settings" | grep -E '\.(h|cpp)$')
[ -s "$failures" ] && status=1
[ "$status" -eq 0 ] && echo "check-layers.sh: every include runs down the layers"
exit "$status"
