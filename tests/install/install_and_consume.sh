#!/bin/sh
# Installs a build into a staging folder, checks the layout, then builds and
# runs a tiny host against it with find_package and with pkg-config.
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" >/dev/null
prefix=$(find "$stage" -name pendisplay.h -path '*/include/*' | sed 's|/include/pendisplay.h$||')
libdir=$(dirname "$(find "$stage" -name libpendisplay.so.1.0.0)")
for f in "$libdir/libpendisplay.so" "$libdir/libpendisplay.so.1" "$prefix/bin/pendisplay-tool" \
	"$libdir/pkgconfig/pendisplay.pc" "$libdir/cmake/PenDisplay/PenDisplayConfig.cmake" \
	"$stage/lib/udev/rules.d/70-pendisplay.rules"; do
	[ -e "$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ "$(readlink "$libdir/libpendisplay.so.1")" = libpendisplay.so.1.0.0 ] || { echo "bad SONAME link"; exit 1; }
if find "$libdir" -path '*udev*' | grep -q .; then
	echo "the udev rule must not go under the library directory"; exit 1
fi

expect="consumer: GetDeviceInfo without a device = 1"
cmake -S "$here" -B "$stage/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$stage/cmake-consumer" >/dev/null
out=$(LD_LIBRARY_PATH=$libdir "$stage/cmake-consumer/consumer" | tail -n 1)
[ "$out" = "$expect" ] || { echo "find_package consumer said: $out"; exit 1; }

flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs pendisplay)
cc -o "$stage/pc-consumer" "$here/consumer.c" $flags
out=$(LD_LIBRARY_PATH=$libdir "$stage/pc-consumer" | tail -n 1)
[ "$out" = "$expect" ] || { echo "pkg-config consumer said: $out"; exit 1; }
echo "installed layout and both consumers fine"
