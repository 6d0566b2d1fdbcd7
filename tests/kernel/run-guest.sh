#!/bin/bash
# Runs one program inside a QEMU guest on Debian 12's kernel and exits with
# the program's exit status:
#   run-guest.sh [--cache DIR] [--timeout SECONDS] [--extra PATH]...
#                [--env NAME=VALUE]... [--memory MB] [--desktop] PROGRAM [ARGUMENTS...]
# The program, every library ldd lists for it and every --extra path (files
# or whole folders, also from the space-separated PENDISPLAY_GUEST_EXTRA) go
# into the guest at the paths they have here. A guest that gives no result,
# panics or runs out of time fails. --desktop gives the guest what a Wayland
# compositor needs: the host's /usr over virtio-9p (read-only, in place of the
# guest's), and a virtio-gpu device with two outputs, Virtual-1 1920x1080 and
# Virtual-2 1024x768, each with a built-in EDID of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${PENDISPLAY_GUEST_CACHE:-$(cd "$here/../.." && pwd)/.cache/guest}
timeout=${PENDISPLAY_GUEST_TIMEOUT:-300}
memory=512
extras=()
envs=()
desktop=
while [ $# -gt 0 ]; do
	case $1 in
	--cache) cache=$2; shift 2 ;;
	--timeout) timeout=$2; shift 2 ;;
	--extra) extras+=("$2"); shift 2 ;;
	--env) envs+=("$2"); shift 2 ;;
	--memory) memory=$2; shift 2 ;;
	--desktop) desktop=1; shift ;;
	--) shift; break ;;
	-*) echo "run-guest: unknown option $1" >&2; exit 2 ;;
	*) break ;;
	esac
done
if [ $# -eq 0 ]; then
	echo "usage: run-guest.sh [--cache DIR] [--timeout S] [--extra PATH]... [--env N=V]... [--memory MB] [--desktop] PROGRAM [ARGS...]" >&2
	exit 2
fi
read -r -a more <<<"${PENDISPLAY_GUEST_EXTRA:-}"
extras+=("${more[@]}")

for tool in qemu-system-x86_64 cpio xz; do
	if ! command -v "$tool" >/dev/null; then
		echo "run-guest: $tool is missing (scripts/install-deps.sh installs it)" >&2
		exit 1
	fi
done
"$here/guest-image.sh" "$cache"

work=$(mktemp -d "${TMPDIR:-/tmp}/guest.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Host files go in at their canonical paths; the guest has the host's
# merged /usr symlinks, so the paths ldd prints resolve there too.
declare -A seen
files=()
add_name() {
	[ -n "${seen[$1]:-}" ] && return 0
	seen[$1]=1
	files+=("${1#/}")
}
folders=()
add_ancestors() {
	local d=$1
	while [ "$d" != / ] && [ -n "$d" ]; do
		[ -z "${seen[$d]:-}" ] && folders+=("$d")
		add_name "$d"
		d=$(dirname "$d")
	done
}
add_path() {
	local dir name q target lib
	if [ ! -e "$1" ] && [ ! -L "$1" ]; then
		echo "run-guest: no such file $1" >&2
		exit 1
	fi
	dir=$(realpath -e "$(dirname "$1")")
	name=$(basename "$1")
	q=${dir%/}/$name
	[ -n "${seen[$q]:-}" ] && return 0
	add_ancestors "$dir"
	add_name "$q"
	if [ -L "$q" ]; then
		target=$(readlink "$q")
		case $target in /*) ;; *) target=$dir/$target ;; esac
		add_path "$target"
	elif [ -d "$q" ]; then
		while IFS= read -r -d '' entry; do
			add_path "$entry"
		done < <(find "$q" -mindepth 1 -maxdepth 1 -print0)
	elif [ -f "$q" ] && [ "$(head -c 4 "$q" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
		for lib in $(ldd "$q" 2>/dev/null | grep -o '/[^ ]*' || true); do
			add_path "$lib"
		done
	fi
}
program=$(realpath -e "$(command -v "$1")")
add_path "$program"
for extra in "${extras[@]}"; do
	add_path "$extra"
done
(cd / && printf '%s\n' "${files[@]}" | sort | cpio -o -H newc --quiet) >"$work/host.cpio"
# The folders keep their modes, but a checkout in a folder only its owner
# may enter (root's home, mktemp -d) must not keep the guest's other users
# (nobody, in the tests of permissions) from what they run.
private=()
while IFS= read -r -d '' folder; do
	private+=("$folder")
done < <([ ${#folders[@]} -eq 0 ] || find "${folders[@]}" -maxdepth 0 ! -perm -o=x -print0)

# /guest/run: the command line and the environment the test needs.
quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
mkdir -p "$work/root/guest"
{
	echo '#!/bin/sh'
	# The guest's console is a terminal; keep escape codes out of the logs.
	echo 'export GTEST_COLOR=no'
	for name in CI $(compgen -e | grep -E '^(GTEST_|PENDISPLAY_TEST_)' || true); do
		[ -n "${!name+x}" ] && echo "export $name=$(quote "${!name}")"
	done
	for pair in "${envs[@]}"; do
		echo "export ${pair%%=*}=$(quote "${pair#*=}")"
	done
	for folder in "${private[@]}"; do
		echo "chmod o+x $(quote "$folder")"
	done
	printf 'exec %s' "$(quote "$program")"
	shift
	for arg in "$@"; do
		printf ' %s' "$(quote "$arg")"
	done
	echo
} >"$work/root/guest/run"
chmod 755 "$work/root/guest/run"
(cd "$work/root" && printf '%s\n' guest guest/run | cpio -o -H newc --quiet) >"$work/run.cpio"
cat "$cache/base.cpio" "$work/host.cpio" "$work/run.cpio" >"$work/initramfs.cpio"

# KVM only where it runs a stock kernel: a host without vmx/svm has /dev/kvm
# only from a hypervisor module for patched guests, and a stock kernel hangs.
accel=${PENDISPLAY_GUEST_ACCEL:-}
if [ -z "$accel" ]; then
	accel=tcg
	if [ -w /dev/kvm ] && grep -qwE 'vmx|svm' /proc/cpuinfo && [ ! -d /sys/module/kvm_pvm ]; then
		accel=kvm
	fi
fi
cpu=()
[ "$accel" = kvm ] && cpu=(-cpu host)
# qboot starts the kernel at once and prints nothing on the serial line.
firmware=()
[ -f /usr/share/qemu/qboot.rom ] && firmware=(-bios /usr/share/qemu/qboot.rom)

# virtio-gpu offers each output the scanout size or 1024x768 only; video=
# turns both connectors on at their sizes.
machine=()
append="console=ttyS0 quiet tsc=reliable panic=-1"
if [ -n "$desktop" ]; then
	machine=(-device virtio-gpu-pci,max_outputs=2,xres=1920,yres=1080
		-fsdev local,id=hostusr,path=/usr,readonly=on,security_model=none
		-device virtio-9p-pci,fsdev=hostusr,mount_tag=hostusr)
	append="$append pendisplay.desktop video=Virtual-1:1920x1080e video=Virtual-2:1024x768e"
	append="$append drm.edid_firmware=Virtual-1:edid/1920x1080.bin,Virtual-2:edid/1024x768.bin"
fi

set +e
timeout -k 5 "$timeout" qemu-system-x86_64 -M q35 "${firmware[@]}" -accel "$accel" "${cpu[@]}" -m "$memory" \
	-smp "${PENDISPLAY_GUEST_CPUS:-2}" -nodefaults -no-user-config -nographic -serial stdio \
	-no-reboot -kernel "$cache/vmlinux" -initrd "$work/initramfs.cpio" "${machine[@]}" \
	-append "$append" \
	-device isa-debug-exit,iobase=0xf4,iosize=0x01 </dev/null
status=$?
set -e
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
	echo "run-guest: the guest gave no result within $timeout s" >&2
	exit 125
fi
# The guest writes status + 1 and QEMU exits with (value << 1) | 1; its own
# failure is 1 and a reboot after a panic is 0.
if [ $((status & 1)) -eq 0 ] || [ "$status" -lt 3 ]; then
	echo "run-guest: the guest stopped without a result (QEMU status $status)" >&2
	exit 125
fi
exit $(((status >> 1) - 1))
