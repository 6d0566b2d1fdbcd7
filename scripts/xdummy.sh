#!/bin/sh
# Starts a private X server with the dummy driver and prints its display
# and process id: xdummy.sh LOGDIR -> ":N PID". Stop it with kill PID.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
logdir=$1
mkdir -p "$logdir"
# The server itself, not the wrapper that admits only console users.
xorg=/usr/lib/xorg/Xorg
[ -x "$xorg" ] || xorg=Xorg
exec 3>"$logdir/display"
"$xorg" -noreset -nolisten tcp -config "$top/data/xorg-dummy.conf" -logfile "$logdir/Xorg.log" \
	-displayfd 3 </dev/null >"$logdir/Xorg.out" 2>&1 &
pid=$!
exec 3>&-
for _ in $(seq 100); do
	[ -s "$logdir/display" ] && break
	sleep 0.05
done
[ -s "$logdir/display" ] || { echo "the X server did not start; see $logdir/Xorg.out" >&2; exit 1; }
echo ":$(cat "$logdir/display") $pid"
