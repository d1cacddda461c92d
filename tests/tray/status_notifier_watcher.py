# SPDX-License-Identifier: GPL-3.0-or-later
'''The panel side of a StatusNotifierItem desktop, as a dbusmock template for the tray tests.

It says that a host is there and keeps the names of the items that register, as KDE's watcher does.
Playing the host itself (reading an item's menu, activating it) is left to the test.
'''

import dbus

SYSTEM_BUS = False
BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'IsStatusNotifierHostRegistered': True,
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    }, signature='sv'))
    # The method bodies run inside dbusmock, where this module's names are not in scope.
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '',
         f'items = self.Get("{MAIN_IFACE}", "RegisteredStatusNotifierItems")\n'
         f'self.Set("{MAIN_IFACE}", "RegisteredStatusNotifierItems", dbus.Array(items + [args[0]], signature="s"))\n'
         f'self.EmitSignal("{MAIN_IFACE}", "StatusNotifierItemRegistered", "s", [args[0]])'),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
