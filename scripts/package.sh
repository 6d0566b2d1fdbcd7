#!/bin/sh
# Builds the Debian packages from a clean copy of the committed tree and
# checks what each holds: package.sh [OUTDIR]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build-deb}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$top" archive --format=tar --prefix=pendisplay/ HEAD | tar -x -C "$work"
(cd "$work/pendisplay" && dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1) || {
	tail -n 40 "$work/build.log"
	exit 1
}
mkdir -p "$out"
cp "$work"/*.deb "$out/"
contents() { dpkg-deb -c "$out/$1"_*.deb | awk '{print $6}'; }
contents libpendisplay1 | grep -q 'libpendisplay.so.1.0.0$' || { echo "libpendisplay1 lacks the library"; exit 1; }
contents libpendisplay-dev | grep -q 'include/pendisplay.h$' || { echo "libpendisplay-dev lacks the header"; exit 1; }
contents libpendisplay-dev | grep -q 'pkgconfig/pendisplay.pc$' || { echo "libpendisplay-dev lacks pendisplay.pc"; exit 1; }
contents pendisplay-tools | grep -q '^./lib/udev/rules.d/70-pendisplay.rules$' || { echo "pendisplay-tools lacks the udev rule"; exit 1; }
contents pendisplay-tools | grep -q 'bin/pendisplay-tool$' || { echo "pendisplay-tools lacks the tool"; exit 1; }
echo "Debian packages in $out:"
ls "$out"
