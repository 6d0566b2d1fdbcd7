#!/bin/sh
# The bridge's start at login as installed: systemd's own generator reads the autostart entry under each desktop, the launcher runs the tool where no user manager runs, and a mask stops it.
#
# bridge_at_login.sh BUILD. The tree is installed under a prefix of its own
# (no DESTDIR), so that the entry's TryExec and Exec name files that exist.
set -eu
build=$1
generator=/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# The install rewrites the build's manifest; keep the one of a real install.
. "$here/kept_manifest.sh"
keep_manifest "$build" "$work"

fail() {
	echo "$*"
	exit 1
}

root=$work/root
cmake --install "$build" --prefix "$root" >/dev/null
launcher=$root/libexec/pendisplay/pendisplay-bridge-login
[ -x "$launcher" ] || fail "no executable $launcher"
grep -qx "tool=$root/bin/pendisplay-tool" "$launcher" || fail "the launcher does not run $root/bin/pendisplay-tool"
dropin=$root/etc/sway/config.d/60-pendisplay-bridge.conf
grep -qx "exec test -x $launcher && exec $launcher" "$dropin" || fail "sway's drop-in does not run the launcher: $(cat "$dropin")"

# The generator, as a user manager runs it at login: one unit, wanted by
# xdg-desktop-autostart.target, which runs the launcher.
[ -x "$generator" ] || fail "no $generator (systemd)"
out=$work/generated
mkdir -p "$out"
env -i HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CONFIG_DIRS="$root/etc/xdg" \
	"$generator" "$out" "$out" "$out"
units=$(cd "$out" && ls -- *@autostart.service 2>/dev/null || true)
[ "$(echo "$units" | wc -w)" -eq 1 ] || fail "the generator made units: '$units'"
unit=$out/$units
[ -L "$out/xdg-desktop-autostart.target.wants/$units" ] || fail "$units is not wanted by xdg-desktop-autostart.target"
grep -qx "ExecStart=:$launcher" "$unit" || fail "$units does not start the launcher: $(grep ExecStart "$unit")"
condition=$(sed -n 's/^ExecCondition=//p' "$unit")
[ -n "$condition" ] || fail "$units runs under every desktop, GNOME's and Plasma's too"

# Each desktop as XDG_CURRENT_DESKTOP names it: the X11 desktops run the
# entry; GNOME and Plasma, whose session targets start the unit, skip it.
for row in XFCE:run MATE:run X-Cinnamon:run LXQt:run LXDE:run sway:run GNOME:skip KDE:skip \
	ubuntu\;GNOME:skip GNOME-Flashback\;GNOME:skip; do
	desktop=$(echo "${row%:*}" | tr ';' ':')
	want=${row##*:}
	if env XDG_CURRENT_DESKTOP="$desktop" sh -c "$condition"; then got=run; else got=skip; fi
	[ "$got" = "$want" ] || fail "under XDG_CURRENT_DESKTOP=$desktop the entry would $got, not $want"
done

# Where no user manager runs, the launcher runs the tool itself: here it
# has no display, and says so.
libdir=$(dirname "$(find "$root" -name libpendisplay.so.1)")
home=$work/home
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
launch() {
	env -i PATH="$PATH" LD_LIBRARY_PATH="$libdir" HOME="$home" XDG_RUNTIME_DIR="$work/run" "$launcher" 2>&1 && echo "exit 0" || echo "exit $?"
}
said=$(launch)
case $said in
*"bridge: cannot open the X display (DISPLAY is not set)"*"exit 1") ;;
*) fail "without a user manager the launcher did not run the bridge: $said" ;;
esac
# systemctl --user mask, as it leaves the unit: every way off, this one too.
mkdir -p "$home/.config/systemd/user"
ln -s /dev/null "$home/.config/systemd/user/pendisplay-bridge.service"
said=$(launch)
[ "$said" = "exit 0" ] || fail "with the unit masked the launcher said: $said"
echo "the autostart entry runs under XFCE, MATE, Cinnamon, LXQt, LXDE and sway, not under GNOME or Plasma; the launcher runs the bridge and honours the mask"
