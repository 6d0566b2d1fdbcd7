#!/bin/sh
# Installs a build into a staging folder, checks the layout, builds and runs
# a tiny host against it with find_package and with pkg-config, then removes
# it again the way the README says; once with the prefix chosen at
# configure, once with another given to cmake --install --prefix.
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# The install rewrites the build's manifest; keep the one of a real install.
. "$here/kept_manifest.sh"
keep_manifest "$build" "$work"

# check_install PREFIX [cmake --install options...]: installs into a fresh
# stage and checks that every file lies under PREFIX (the udev rules apart)
# and names PREFIX's paths.
check_install() {
	want=$1
	shift
	stage=$work/stage
	rm -rf "$stage" "$work/cmake-consumer" "$work/pc-consumer"
	mkdir -p "$stage"
	DESTDIR=$stage cmake --install "$build" "$@" >/dev/null
	prefix=$stage$want
	[ -e "$prefix/include/pendisplay.h" ] || { echo "install $*: no $want/include/pendisplay.h"; exit 1; }
	outside=$(sed -e "\|^$want/|d" -e '\|/udev/rules\.d/|d' -e '\|/libinput/[^/]*\.quirks$|d' \
		-e '\|/libwacom/[^/]*\.tablet$|d' "$manifest")
	[ -z "$outside" ] || { echo "install $*: files outside $want:"; echo "$outside"; exit 1; }
	libdir=$(dirname "$(find "$stage" -name libpendisplay.so.1.0.0)")
	for f in "$libdir/libpendisplay.so" "$libdir/libpendisplay.so.1" "$prefix/bin/pendisplay-tool" \
		"$libdir/pkgconfig/pendisplay.pc" "$libdir/cmake/PenDisplay/PenDisplayConfig.cmake" \
		"$stage/lib/udev/rules.d/70-pendisplay.rules" "$stage/usr/share/libwacom/pendisplay-bridge.tablet" \
		"$prefix/share/metainfo/invalid.pendisplay.libpendisplay.metainfo.xml"; do
		[ -e "$f" ] || { echo "missing after install: $f"; exit 1; }
	done
	[ "$(readlink "$libdir/libpendisplay.so.1")" = libpendisplay.so.1.0.0 ] || { echo "bad SONAME link"; exit 1; }
	if find "$libdir" -path '*udev*' | grep -q .; then
		echo "the udev rule must not go under the library directory"; exit 1
	fi

	# Software centres offer the package for exactly the devices the rule opens.
	rule_ids=$(sed -n 's/.*ATTRS{idVendor}=="\([0-9a-fA-F]*\)".*ATTRS{idProduct}=="\([0-9a-fA-F]*\)".*/\1:\2/p' \
		"$stage/lib/udev/rules.d/70-pendisplay.rules" | tr a-f A-F | sort)
	meta_ids=$(sed -n 's|.*<modalias>usb:v\([0-9A-F]\{4\}\)p\([0-9A-F]\{4\}\)d\*</modalias>.*|\1:\2|p' \
		"$prefix"/share/metainfo/*.metainfo.xml | sort)
	if [ -z "$rule_ids" ] || [ "$rule_ids" != "$meta_ids" ]; then
		echo "udev rule ids ($(echo "$rule_ids" | tr '\n' ' ')) and AppStream modaliases ($(echo "$meta_ids" | tr '\n' ' ')) differ"
		exit 1
	fi

	# pendisplay.pc names the configured prefix in plain words; a moved tree
	# is found with --define-prefix.
	pc=$libdir/pkgconfig/pendisplay.pc
	if grep -q '\.\.' "$pc"; then
		echo "pendisplay.pc holds a relative path:"; grep '\.\.' "$pc"; exit 1
	fi
	[ "$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --variable=prefix pendisplay)" = "$want" ] ||
		{ echo "install $*: pendisplay.pc: prefix is not $want"; exit 1; }

	# The bridge's user unit starts the tool where it was installed, and the
	# completion goes to bash-completion's folder under the prefix.
	unit=$prefix/lib/systemd/user/pendisplay-bridge.service
	[ -e "$unit" ] || { echo "install $*: no $want/lib/systemd/user/pendisplay-bridge.service"; exit 1; }
	exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
	[ "$exec_start" = "$want/bin/pendisplay-tool" ] && [ -x "$stage$exec_start" ] ||
		{ echo "install $*: the unit starts $exec_start, the tool is $want/bin/pendisplay-tool"; exit 1; }
	[ -e "$prefix/share/bash-completion/completions/pendisplay-tool" ] ||
		{ echo "install $*: no $want/share/bash-completion/completions/pendisplay-tool"; exit 1; }

	expect="consumer: GetDeviceInfo without a device = 1"
	cmake -S "$here" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
	cmake --build "$work/cmake-consumer" >/dev/null
	out=$(LD_LIBRARY_PATH=$libdir "$work/cmake-consumer/consumer" | tail -n 1)
	[ "$out" = "$expect" ] || { echo "find_package consumer said: $out"; exit 1; }

	# --define-prefix takes the prefix two folders above the .pc file; a
	# multiarch libdir is one deeper, and a sysroot stands in for the move.
	case ${libdir#"$prefix"/} in
	lib | lib64) relocate=--define-prefix ;;
	*) relocate="" && export PKG_CONFIG_SYSROOT_DIR="$stage" ;;
	esac
	flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config $relocate --cflags --libs pendisplay)
	case " $flags " in
	*" -I$prefix/include "*) ;;
	*) echo "pkg-config does not point into the moved tree: $flags"; exit 1 ;;
	esac
	# shellcheck disable=SC2086 # the flags are words
	cc -o "$work/pc-consumer" "$here/consumer.c" $flags
	out=$(LD_LIBRARY_PATH=$libdir "$work/pc-consumer" | tail -n 1)
	[ "$out" = "$expect" ] || { echo "pkg-config consumer said: $out"; exit 1; }

	# The uninstall: every file the install put down is in the manifest, which
	# names them without the DESTDIR.
	sed "s|^|$stage|" "$manifest" | xargs rm -f
	left=$(find "$stage" ! -type d)
	[ -z "$left" ] || { echo "left after removing the manifest's files:"; echo "$left"; exit 1; }
	unset PKG_CONFIG_SYSROOT_DIR
}

configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
check_install "$configured"
other=/usr
[ "$configured" != "$other" ] || other=/opt/pendisplay
check_install "$other" --prefix "$other"
echo "installed layout, both consumers and the uninstall fine under $configured and $other"
