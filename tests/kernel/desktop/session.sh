#!/bin/sh
# Starts what a Wayland compositor expects of a logged-in seat in the guest,
# once (a second call finds it running): udevd with its device records, the
# system bus with a logind on it, the session bus. Logs go to /tmp/desktop.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ -S /run/user/0/bus ] && exit 0
mkdir -p /tmp/desktop /run/dbus /run/user/0 /tmp/.X11-unix
chmod 1777 /tmp/.X11-unix
chmod 700 /run/user/0
[ -s /etc/machine-id ] || dbus-uuidgen >/etc/machine-id

# udevd refuses to run in a container or chroot unless told not to care.
SYSTEMD_IGNORE_CHROOT=1 /lib/systemd/systemd-udevd --daemon >/tmp/desktop/udevd.log 2>&1
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle --timeout=30

bus_config() {
	cat <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>unix:path=$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
}
bus_config system /run/dbus/system_bus_socket >/tmp/desktop/system-bus.conf
bus_config session /run/user/0/bus.tmp >/tmp/desktop/session-bus.conf
dbus-daemon --config-file=/tmp/desktop/system-bus.conf --fork --nopidfile
LOGIND_READY=/tmp/desktop/logind-ready /usr/bin/python3 "$here/logind.py" >/tmp/desktop/logind.log 2>&1 &
dbus-daemon --config-file=/tmp/desktop/session-bus.conf --fork --nopidfile
i=0
while [ ! -e /tmp/desktop/logind-ready ] || [ ! -S /run/user/0/bus.tmp ]; do
	i=$((i + 1))
	if [ $i -gt 300 ]; then
		echo "desktop: no logind or no session bus" >&2
		cat /tmp/desktop/logind.log >&2
		exit 1
	fi
	sleep 0.1
done
# dconf keeps GSettings' keys for every client of the session.
DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus.tmp /usr/libexec/dconf-service >/tmp/desktop/dconf.log 2>&1 &
DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus.tmp gdbus wait --session --timeout 30 ca.desrt.dconf
# The socket's final name says every part is up.
mv /run/user/0/bus.tmp /run/user/0/bus
