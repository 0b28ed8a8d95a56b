#!/usr/bin/python3
"""Runs JavaScript in GNOME Shell through org.gnome.Shell.Eval (the shell in unsafe mode) on
the session bus and prints its value: a string as it is, anything else as JSON. Exits 1 when
the shell is not there, refuses, or the code raised an error (its message on standard error).

    gnome_eval.py CODE
    gnome_eval.py --file SCRIPT
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--file":
        with open(sys.argv[2], encoding="utf-8") as script:
            code = script.read()
    elif len(sys.argv) == 2:
        code = sys.argv[1]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                              GLib.Variant("(s)", (code,)), GLib.VariantType("(bs)"),
                              Gio.DBusCallFlags.NONE, 5000, None)
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        return 1
    success, value = reply.unpack()
    if not success:
        print(value or "the shell refused (not in unsafe mode)", file=sys.stderr)
        return 1
    if value == "":
        return 0
    result = json.loads(value)
    print(result if isinstance(result, str) else json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
