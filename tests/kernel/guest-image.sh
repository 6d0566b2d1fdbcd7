#!/bin/sh
# Builds the guest's kernel and base initramfs from Debian 12's own packages:
# guest-image.sh CACHE. Leaves CACHE/vmlinux (the uncompressed ELF kernel) and
# CACHE/base.cpio (busybox, the drivers in load order, /init). Nothing is
# installed on the host; a finished image is reused.
set -eu
cache=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# Build folders and parallel ctest runs share one cache: one builder at a time.
exec 9>"$cache/.lock"
flock 9
[ -s "$cache/vmlinux" ] && [ -s "$cache/base.cpio" ] && [ "$cache/base.cpio" -nt "$here/init" ] &&
	[ "$cache/base.cpio" -nt "$here/guest-image.sh" ] && exit 0

work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The metapackage names the current kernel package. A fresh machine may
# have no package lists yet.
kernel_package() {
	apt-cache depends linux-image-amd64 2>/dev/null |
		sed -n 's/^ *Depends: \(linux-image-6\.1\.0-[0-9]*-amd64\)$/\1/p' | head -n 1
}
kernel_pkg=$(kernel_package)
if [ -z "$kernel_pkg" ] || ! apt-get download "$kernel_pkg" busybox-static >/dev/null 2>&1; then
	apt-get update -q >/dev/null 2>&1 || true
	kernel_pkg=$(kernel_package)
	if [ -z "$kernel_pkg" ]; then
		echo "guest-image: linux-image-amd64 names no linux-image-6.1.0-*-amd64 package" >&2
		exit 1
	fi
	apt-get download "$kernel_pkg" busybox-static >/dev/null
fi
mkdir pkg
for deb in ./*.deb; do
	dpkg-deb -x "$deb" pkg
done

# The bzImage carries the kernel as one xz stream; QEMU boots the ELF inside
# through its PVH entry and so skips the decompression under emulation.
bzimage=$(ls pkg/boot/vmlinuz-*)
is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ]; }
for offset in $(LC_ALL=C grep -abo "$(printf '\3757zXZ')" "$bzimage" | cut -d: -f1); do
	tail -c +$((offset + 1)) "$bzimage" | xz -dc >vmlinux 2>/dev/null || true
	is_elf vmlinux && break
done
if ! is_elf vmlinux; then
	echo "guest-image: no ELF kernel in $bzimage" >&2
	exit 1
fi

# The root: the host's merged /usr layout, busybox, the drivers, /init.
mkdir -p root/usr/bin root/usr/sbin root/usr/lib root/usr/lib64 root/dev root/proc root/sys root/tmp root/run root/root root/etc root/modules root/modules/desktop
for d in bin sbin lib lib64; do
	if [ -L "/$d" ]; then
		ln -s "$(readlink "/$d")" "root/$d"
	else
		mkdir -p "root/$d"
	fi
done
cp pkg/bin/busybox root/usr/bin/busybox
ln -s busybox root/usr/bin/sh
cp "$here/init" root/init
chmod 755 root/init
printf 'root:x:0:0:root:/root:/bin/sh\n' >root/etc/passwd
printf 'root:x:0:\n' >root/etc/group

# busybox insmod resolves no dependency and the package has no modules.dep:
# list the wanted drivers after everything each one depends on.
modules=$(ls -d pkg/lib/modules/*)
find_module() {
	find "$modules" -name "$1.ko" -o -name "$(echo "$1" | tr - _).ko" -o -name "$(echo "$1" | tr _ -).ko" | head -n 1
}
: >order
: >desktop-order
# add_module ORDER NAME: NAME after its dependencies, each listed once in
# the base order or in ORDER.
add_module() {
	grep -qx "$2" order "$1" && return 0
	file=$(find_module "$2")
	if [ -z "$file" ]; then
		echo "guest-image: no module $2 in $kernel_pkg" >&2
		exit 1
	fi
	for dep in $(tr '\0' '\n' <"$file" | sed -n 's/^depends=//p' | head -n 1 | tr , ' '); do
		add_module "$1" "$dep"
	done
	grep -qx "$2" order "$1" || echo "$2" >>"$1"
}
# hid-generic binds every device no other driver claims; without it no
# hidraw node appears, and nothing would autoload it.
for m in hid uhid hid-generic evdev uinput usb-common usbcore udc-core dummy_hcd configfs libcomposite usb_f_hid usbhid; do
	add_module order "$m"
done
# A desktop guest's (init loads them only there): the host's /usr over
# virtio-9p and a virtio-gpu device for the compositors' DRM backends.
for m in virtio_pci 9pnet_virtio 9p virtio-gpu overlay; do
	add_module desktop-order "$m"
done
n=10
while read -r m; do
	cp "$(find_module "$m")" "root/modules/$n-$m.ko"
	n=$((n + 1))
done <order
while read -r m; do
	cp "$(find_module "$m")" "root/modules/desktop/$n-$m.ko"
	n=$((n + 1))
done <desktop-order

(cd root && find . -mindepth 1 | sed 's|^\./||' | sort | cpio -o -H newc --quiet) >base.cpio
mv vmlinux "$cache/vmlinux"
mv base.cpio "$cache/base.cpio"
echo "$kernel_pkg" >"$cache/kernel-package"
