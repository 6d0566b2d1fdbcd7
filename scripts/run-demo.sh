#!/bin/sh
# The demo, on a built tree: run-demo.sh BUILD_DIR [PNG]
# Starts a two-monitor X server (primary 1920x1080 at +0+0, the pen display
# 1920x1080 at +1920+0), makes a virtual digitizer replay handwriting, and
# runs pendisplay-tool against it: attach, device record, points, PNG.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
png=${2:-$build/pendisplay-demo.png}
work=$(mktemp -d)
xpid=""
cleanup() {
	# The server is not this shell's child (xdummy.sh started it): poll.
	if [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; then
		for _ in $(seq 100); do
			kill -0 "$xpid" 2>/dev/null || break
			sleep 0.02
		done
	fi
	rm -rf "$work"
}
trap cleanup EXIT

set -- $("$top/scripts/xdummy.sh" "$work/x")
export DISPLAY=$1
xpid=$2
xrandr --addmode DUMMY1 1920x1080
xrandr --output DUMMY1 --mode 1920x1080 --pos 1920x0
echo "X server $DISPLAY:"
xrandr | grep ' connected '

# Only the tool gets the virtual digitizer, replaying the handwriting.
tool() {
	LD_PRELOAD="$build/libpendisplay-virtual.so${LD_PRELOAD:+ $LD_PRELOAD}" \
	PENDISPLAY_VIRTUAL_REPLAY="$top/data/handwriting.rec" PENDISPLAY_VIRTUAL_DELAY_MS=300 \
		"$build/pendisplay-tool" "$@"
}
echo
echo "$ pendisplay-tool status"
tool status
echo
echo "$ pendisplay-tool draw --out $png"
tool draw --out "$png" --idle-ms 1000
echo
echo "The handwriting the pen display received is in $png"
