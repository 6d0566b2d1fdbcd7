#!/bin/sh
# Installs the Debian 12 packages the build, the tests and the demo need.
# As root it installs what is missing with apt-get; as anyone else it only
# checks and names what is missing.
set -eu

packages="cmake g++ make pkg-config binutils qtbase5-dev libgtest-dev
xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils valgrind clang libclang-rt-14-dev
libhidapi-dev libbenchmark-dev debhelper dpkg-dev udev lintian appstream clang-format
libudev-dev libsystemd-dev libevdev-dev libxrandr-dev libx11-dev bash-completion systemd
qemu-system-x86 cpio xz-utils xserver-xorg-input-libinput libinput-tools man-db
libxi-dev x11-xkb-utils xkb-data libwacom-common locales"
# The Wayland desktops the bridge is proved on in the guest, their interfaces
# and the test client's protocols; kscreen-doctor lays out KWin's outputs
# (its backend a Wayland client of Qt's).
packages="$packages sway seatd xwayland libwayland-dev wayland-protocols kwin-wayland mutter hwdata
dbus python3-gi gir1.2-glib-2.0 gsettings-desktop-schemas libglib2.0-dev libwacom-bin
libwacom-dev dconf-service dconf-gsettings-backend kscreen qtwayland5"

missing=""
for p in $packages; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
		missing="$missing $p"
	fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
	echo "missing packages:$missing" >&2
	echo "install them with: sudo apt-get install$missing" >&2
	exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "installing:$missing"
apt-get update -q >/dev/null || true
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing >/dev/null
