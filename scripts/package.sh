#!/bin/sh
# Builds the Debian source and binary packages, each from a clean copy of the
# committed tree, checks what each package holds and runs lintian on all of
# them: package.sh [OUTDIR]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build-deb}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"

fail() {
	echo "package.sh: $*" >&2
	exit 1
}

# build KIND OPTION: a fresh tree in $work/KIND, the results beside it.
build() {
	mkdir -p "$work/$1"
	git -C "$top" archive --format=tar --prefix=pendisplay/ HEAD | tar -x -C "$work/$1"
	(cd "$work/$1/pendisplay" && dpkg-buildpackage "$2" -us -uc >"$work/$1.log" 2>&1) || {
		tail -n 40 "$work/$1.log"
		fail "dpkg-buildpackage $2 failed"
	}
}

build source -S
build binary -b

mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/*.dsc "$out"/*.tar.*
cp "$work"/source/*.dsc "$work"/source/*.tar.* "$work"/source/*_source.* "$out/"
cp "$work"/binary/*.deb "$work"/binary/*.changes "$work"/binary/*.buildinfo "$out/"

contents() { dpkg-deb -c "$out/$1"_*.deb | awk '{print $6}'; }
holds() {
	contents "$1" | grep -q "$2" || fail "$1 lacks $3"
}
holds libpendisplay1 'libpendisplay\.so\.1\.0\.0$' "the library"
holds libpendisplay-common '^\./lib/udev/rules\.d/70-pendisplay\.rules$' "the udev rule"
holds libpendisplay-common '^\./usr/share/metainfo/.*\.metainfo\.xml$' "the AppStream metadata"
holds libpendisplay-dev 'include/pendisplay\.h$' "the header"
holds libpendisplay-dev 'pkgconfig/pendisplay\.pc$' "pendisplay.pc"
holds pendisplay-tools 'bin/pendisplay-tool$' "the tool"
holds pendisplay-tools '^\./usr/share/libwacom/pendisplay-bridge\.tablet$' "the bridge's libwacom tablet"
holds pendisplay-tools '^\./usr/lib/systemd/user/pendisplay-bridge\.service$' "the bridge's user unit"
holds pendisplay-tools '^\./usr/libexec/pendisplay/pendisplay-bridge-login$' "the bridge's launcher at login"
holds pendisplay-tools '^\./etc/xdg/autostart/pendisplay-bridge-autostart\.desktop$' "the bridge's autostart entry"
holds pendisplay-tools '^\./etc/sway/config\.d/60-pendisplay-bridge\.conf$' "the bridge's drop-in for sway"
if contents pendisplay-tools | grep -q '/70-pendisplay\.rules$'; then
	fail "the device's udev rule belongs to libpendisplay-common, not pendisplay-tools"
fi
# The metadata software centres read must be valid AppStream.
meta=$work/meta
mkdir -p "$meta"
dpkg-deb -x "$out"/libpendisplay-common_*.deb "$meta"
appstreamcli validate --no-net "$meta"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.txt" 2>&1 ||
	{ cat "$work/appstream.txt"; fail "invalid AppStream metadata"; }
dpkg-deb -f "$out"/libpendisplay1_*.deb Depends | grep -q 'libpendisplay-common' ||
	fail "libpendisplay1 does not depend on libpendisplay-common"
dpkg-deb -I "$out"/libpendisplay1_*.deb symbols >/dev/null 2>&1 ||
	fail "libpendisplay1 has no symbols file"

# The installed pkg-config file names plain paths under its prefix.
pc=$work/pc
mkdir -p "$pc"
dpkg-deb -x "$out"/libpendisplay-dev_*.deb "$pc"
pcfile=$(find "$pc" -name pendisplay.pc)
grep -q '\.\.' "$pcfile" && fail "pendisplay.pc holds a relative path: $(grep '\.\.' "$pcfile")"
pcvar() { PKG_CONFIG_PATH=$(dirname "$pcfile") pkg-config --variable="$1" pendisplay; }
[ "$(pcvar includedir)" = /usr/include ] || fail "pendisplay.pc: includedir is $(pcvar includedir)"
[ "$(pcvar libdir)" = "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" ] ||
	fail "pendisplay.pc: libdir is $(pcvar libdir)"

# The bridge's user unit starts the packaged tool.
unit=$work/unit
mkdir -p "$unit"
dpkg-deb -x "$out"/pendisplay-tools_*.deb "$unit"
grep -qx 'ExecStart=/usr/bin/pendisplay-tool bridge' "$unit"/usr/lib/systemd/user/pendisplay-bridge.service ||
	fail "the user unit does not start /usr/bin/pendisplay-tool: $(grep ExecStart "$unit"/usr/lib/systemd/user/*.service)"

# The unit is enabled for every user on install: graphical-session.target
# wants it, and a user turns it off with a mask, which an upgrade keeps.
scripts=$work/scripts
dpkg-deb -e "$out"/pendisplay-tools_*.deb "$scripts"
grep -q "deb-systemd-helper --user enable 'pendisplay-bridge.service'" "$scripts/postinst" ||
	fail "the postinst does not enable the bridge's user unit"
grep -q "deb-systemd-helper --user purge 'pendisplay-bridge.service'" "$scripts/postrm" ||
	fail "the postrm does not forget the bridge's user unit on purge"
grep -qx /etc/xdg/autostart/pendisplay-bridge-autostart.desktop "$scripts/conffiles" ||
	fail "the autostart entry is no conffile"

status=0
lintian -EvIL +pedantic --fail-on error,warning "$out"/*.dsc "$out"/*.deb >"$work/lintian.txt" 2>&1 || status=$?
grep -v -e '^N: ' -e 'running with root privileges' "$work/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings (exit status $status)"

echo "Debian packages in $out:"
ls "$out"
