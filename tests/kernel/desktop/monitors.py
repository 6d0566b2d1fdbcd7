#!/usr/bin/python3
# Lays mutter's monitors out as GNOME's display settings do, through ApplyMonitorsConfig:
#   monitors.py CONNECTOR:X:Y:SCALE...
# Each monitor keeps its current mode; the scale is the one of its mode's
# supported scales nearest to SCALE. The first is the primary.
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

STATE = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})"


def call(bus, method, args, reply):
    return bus.call_sync("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                         "org.gnome.Mutter.DisplayConfig", method, args,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    serial, monitors, _, _ = call(bus, "GetCurrentState", None, STATE).unpack()
    current = {}
    for ids, modes, _ in monitors:
        for mode in modes:
            if mode[6].get("is-current"):
                current[ids[0]] = mode
    logical = []
    for i, arg in enumerate(sys.argv[1:]):
        connector, x, y, scale = arg.split(":")
        mode = current[connector]
        nearest = min(mode[5], key=lambda s: abs(s - float(scale)))
        logical.append((int(x), int(y), nearest, 0, i == 0, [(connector, mode[0], {})]))
    # 1: temporary, as the settings apply a layout before the user keeps it.
    call(bus, "ApplyMonitorsConfig", GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, logical, {})), None)


main()
