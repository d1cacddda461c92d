# SPDX-License-Identifier: GPL-3.0-or-later
"""Holds com.zorvat.zrv_shutdown on the session bus as an instance that is just ending: the first call to the
program's interface is never answered. With "exit" the process ends on it at once, as an instance killed
while a second start hands over; with "release" it gives the name up and keeps silent, as one that leaves
the bus late in its exit.

Usage: vanishing_owner.py exit|release. Prints "ready" once it holds the name."""

import os
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

NAME = "com.zorvat.zrv_shutdown"
INTERFACE = "com.zorvat.zrv_shutdown.Countdown"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
mode = sys.argv[1]


def on_message(connection, message):
    if not isinstance(message, dbus.lowlevel.MethodCallMessage) or message.get_interface() != INTERFACE:
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
    if mode == "exit":
        os._exit(0)
    connection.release_name(NAME)
    return dbus.lowlevel.HANDLER_RESULT_HANDLED


bus.add_message_filter(on_message)
if bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("the name is taken")
print("ready", flush=True)
GLib.MainLoop().run()
