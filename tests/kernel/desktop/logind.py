#!/usr/bin/python3
# A stand-in for systemd-logind on the guest's system bus: one active session
# "1" on seat0, which hands the compositor its devices as logind does
# (TakeControl, then TakeDevice opens the node and passes the descriptor).
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MANAGER = "/org/freedesktop/login1"
SESSION = "/org/freedesktop/login1/session/_31"
SEAT = "/org/freedesktop/login1/seat/seat0"

XML = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSeat"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="ListSessions"><arg type="a(susso)" direction="out"/></method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="h" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
    <signal name="PrepareForShutdown"><arg type="b"/></signal>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <method name="TakeControl"><arg type="b" direction="in"/></method>
    <method name="ReleaseControl"/>
    <method name="TakeDevice">
      <arg type="u" direction="in"/><arg type="u" direction="in"/>
      <arg type="h" direction="out"/><arg type="b" direction="out"/>
    </method>
    <method name="ReleaseDevice"><arg type="u" direction="in"/><arg type="u" direction="in"/></method>
    <method name="PauseDeviceComplete"><arg type="u" direction="in"/><arg type="u" direction="in"/></method>
    <method name="Activate"/>
    <method name="SetIdleHint"><arg type="b" direction="in"/></method>
    <method name="SetLockedHint"><arg type="b" direction="in"/></method>
    <method name="SetType"><arg type="s" direction="in"/></method>
    <method name="SetBrightness">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="in"/>
    </method>
    <signal name="PauseDevice"><arg type="u"/><arg type="u"/><arg type="s"/></signal>
    <signal name="ResumeDevice"><arg type="u"/><arg type="u"/><arg type="h"/></signal>
    <signal name="Lock"/>
    <signal name="Unlock"/>
    {session_properties}
  </interface>
  <interface name="org.freedesktop.login1.Seat">
    <method name="SwitchTo"><arg type="u" direction="in"/></method>
    {seat_properties}
  </interface>
</node>
"""

# The session's and the seat's properties, each the value logind would give;
# their declarations in XML are made from these.
SESSION_PROPERTIES = {
    "Id": GLib.Variant("s", "1"),
    "Name": GLib.Variant("s", "root"),
    "User": GLib.Variant("(uo)", (0, "/org/freedesktop/login1/user/_30")),
    "Seat": GLib.Variant("(so)", ("seat0", SEAT)),
    "VTNr": GLib.Variant("u", 0),
    "TTY": GLib.Variant("s", ""),
    "Display": GLib.Variant("s", ""),
    "Remote": GLib.Variant("b", False),
    "Service": GLib.Variant("s", "pendisplay-test"),
    "Desktop": GLib.Variant("s", ""),
    "Type": GLib.Variant("s", "wayland"),
    "Class": GLib.Variant("s", "user"),
    "State": GLib.Variant("s", "active"),
    "Active": GLib.Variant("b", True),
    "IdleHint": GLib.Variant("b", False),
    "LockedHint": GLib.Variant("b", False),
    "Leader": GLib.Variant("u", os.getpid()),
}
SEAT_PROPERTIES = {
    "Id": GLib.Variant("s", "seat0"),
    "ActiveSession": GLib.Variant("(so)", ("1", SESSION)),
    "CanGraphical": GLib.Variant("b", True),
    "CanTTY": GLib.Variant("b", False),
    "Sessions": GLib.Variant("a(so)", [("1", SESSION)]),
}
PROPERTIES = {
    "org.freedesktop.login1.Session": SESSION_PROPERTIES,
    "org.freedesktop.login1.Seat": SEAT_PROPERTIES,
}


def declared(properties):
    return "\n    ".join(f'<property name="{name}" type="{value.get_type_string()}" access="read"/>'
                         for name, value in properties.items())


XML = XML.format(session_properties=declared(SESSION_PROPERTIES), seat_properties=declared(SEAT_PROPERTIES))

# The manager's answers that are the same whoever asks.
REPLIES = {
    "GetSession": GLib.Variant("(o)", (SESSION,)),
    "GetSessionByPID": GLib.Variant("(o)", (SESSION,)),
    "GetSeat": GLib.Variant("(o)", (SEAT,)),
    "ListSessions": GLib.Variant("(a(susso))", ([("1", 0, "root", "seat0", SESSION)],)),
}


def log(*words):
    print("logind:", *words, file=sys.stderr, flush=True)


def node_of(major, minor):
    with open(f"/sys/dev/char/{major}:{minor}/uevent") as f:
        for line in f:
            if line.startswith("DEVNAME="):
                return "/dev/" + line.strip().split("=", 1)[1]
    raise OSError(f"no device {major}:{minor}")


def return_descriptor(invocation, signature, values, fd):
    # The reply's "h" is an index into the descriptors that go with it.
    fds = Gio.UnixFDList.new_from_array([fd])
    invocation.return_value_with_unix_fd_list(GLib.Variant(signature, values), fds)


def take_device(invocation, major, minor):
    try:
        node = node_of(major, minor)
        fd = os.open(node, os.O_RDWR | os.O_CLOEXEC | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError as e:
        log("TakeDevice", major, minor, "failed:", e)
        invocation.return_dbus_error("org.freedesktop.login1.DeviceNotTaken", str(e))
        return
    log("TakeDevice", node)
    return_descriptor(invocation, "(hb)", (0, False), fd)


def inhibit(invocation):
    # An inhibitor lasts while its descriptor is open; nothing here waits on it.
    read_end, write_end = os.pipe()
    os.close(write_end)
    return_descriptor(invocation, "(h)", (0,), read_end)


def on_call(connection, sender, path, interface, method, args, invocation):
    if method in REPLIES:
        invocation.return_value(REPLIES[method])
    elif method == "Inhibit":
        inhibit(invocation)
    elif method == "TakeDevice":
        take_device(invocation, args[0], args[1])
    else:
        log(method, args)
        invocation.return_value(None)


def on_get(connection, sender, path, interface, name):
    return PROPERTIES.get(interface, {}).get(name)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    for path, interface in ((MANAGER, 0), (SESSION, 1), (SEAT, 2)):
        connection.register_object(path, info.interfaces[interface], on_call, on_get, None)
    # Clients that ask for the session by its path: logind's alias of the caller's.
    connection.register_object(MANAGER + "/session/auto", info.interfaces[1], on_call, on_get, None)


def on_name(connection, name):
    log("serving", name)
    ready = os.environ.get("LOGIND_READY")
    if ready:
        open(ready, "w").close()


def main():
    os.makedirs("/run/systemd/sessions", exist_ok=True)
    os.makedirs("/run/systemd/seats", exist_ok=True)
    os.makedirs("/run/systemd/users", exist_ok=True)
    # What libsystemd's sd_session_* and sd_seat_* read.
    with open("/run/systemd/sessions/1", "w") as f:
        f.write("UID=0\nUSER=root\nACTIVE=1\nIS_DISPLAY=1\nSTATE=active\nREMOTE=0\n"
                "TYPE=wayland\nCLASS=user\nSEAT=seat0\nSERVICE=pendisplay-test\n")
    with open("/run/systemd/seats/seat0", "w") as f:
        f.write("IS_SEAT0=1\nCAN_MULTI_SESSION=1\nCAN_TTY=0\nCAN_GRAPHICAL=1\nACTIVE=1\nACTIVE_UID=0\nSESSIONS=1\nUIDS=0\n")
    with open("/run/systemd/users/0", "w") as f:
        f.write("NAME=root\nSTATE=active\nRUNTIME=/run/user/0\nDISPLAY=1\nSESSIONS=1\nSEATS=seat0\nACTIVE_SESSIONS=1\n")
    Gio.bus_own_name(Gio.BusType.SYSTEM, "org.freedesktop.login1", Gio.BusNameOwnerFlags.NONE,
                     on_bus, on_name, lambda c, n: sys.exit("logind: the name was lost"))
    GLib.MainLoop().run()


main()
