#!/bin/sh
# The demo, on a built tree: run-demo.sh BUILD_DIR [PNG]
# Starts a two-monitor X server (primary 1920x1080 at +0+0, the pen display
# 1920x1080 at +1920+0), makes a virtual digitizer replay handwriting, and
# runs pendisplay-tool against it: attach, device record, points, PNG.
# Where /dev/uinput can be written, the bridge then replays the handwriting
# through a uinput tablet, shown as libinput sees it.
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
	PENDISPLAY_VIRTUAL_REPLAY="$top/data/handwriting.rec" PENDISPLAY_VIRTUAL_DELAY_MS=${delay_ms:-300} \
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

echo
# Why the bridge's part cannot run here, if it cannot: each reason its own remedy.
bridge_missing=""
if [ ! -e /dev/uinput ]; then
	bridge_missing="There is no /dev/uinput here: the kernel's uinput module is not loaded
(load it with 'modprobe uinput'; in a container the host must provide the device)."
elif [ ! -w /dev/uinput ]; then
	bridge_missing="/dev/uinput cannot be written by this user: run it as root, or install the
udev rule 70-pendisplay-uinput.rules and log in again."
elif ! command -v libinput >/dev/null; then
	bridge_missing="The libinput tool is not installed (Debian's package libinput-tools)."
fi
if [ -n "$bridge_missing" ]; then
	echo "$bridge_missing"
	echo "The bridge's part of the demo is skipped."
	exit 0
fi
reports=$(grep -c '^[0-9]' "$top/data/handwriting.rec")
echo "$ pendisplay-tool bridge --once $reports    # with libinput debug-events on its device"
# The replay waits until libinput watches the new device.
delay_ms=2000 tool bridge --once "$reports" 2>"$work/bridge.log" &
bridge=$!
node=""
for _ in $(seq 250); do
	node=$(sed -n 's|^bridge: pendisplay pen at \(/dev/input/event[0-9]*\):.*|\1|p' "$work/bridge.log")
	[ -n "$node" ] && break
	sleep 0.02
done
if [ -z "$node" ]; then
	wait "$bridge" || true
	cat "$work/bridge.log"
	exit 1
fi
libinput debug-events --device "$node" >"$work/events" 2>&1 &
events=$!
status=0
wait "$bridge" || status=$?
sleep 0.5
kill "$events" 2>/dev/null || true
wait "$events" 2>/dev/null || true
cat "$work/bridge.log"
head -n 4 "$work/events"
echo "..."
grep -m 1 -A 4 'TABLET_TOOL_TIP' "$work/events" || true
echo "..."
tail -n 3 "$work/events"
echo "($(grep -c TABLET_TOOL "$work/events") tablet events in libinput from $reports pen reports)"
exit "$status"
