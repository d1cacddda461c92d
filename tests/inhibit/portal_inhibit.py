# SPDX-License-Identifier: GPL-3.0-or-later
'''A desktop portal with only org.freedesktop.portal.Inhibit, for python3-dbusmock (-t this file).

Each Inhibit call makes a request object whose Close drops it; ListHeld on the mock interface tells what
is held. Parameters: {"fail": true} makes Inhibit answer with an error, as a portal without a backend.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'


def load(mock, parameters):
    mock.held = {}
    mock.closes = 0
    mock.requests = 0
    mock.fail = bool(parameters.get('fail', False))
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(3))


@dbus.service.method(MAIN_IFACE, in_signature='sua{sv}', out_signature='o')
def Inhibit(self, window, flags, options):
    # pylint: disable=unused-argument
    if self.fail:
        raise dbus.exceptions.DBusException('No inhibit backend', name='org.freedesktop.portal.Error.Failed')
    self.requests += 1
    path = f'{MAIN_OBJ}/request/zrv/r{self.requests}'
    self.held[path] = (int(flags), str(options.get('reason', '')))
    self.AddObject(path, REQUEST_IFACE, {}, [
        ('Close', '', '', f'portal = objects["{MAIN_OBJ}"]\nportal.closes += 1\nportal.held.pop("{path}", None)'),
    ])
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(ous)')
def ListHeld(self):
    return [(dbus.ObjectPath(path), dbus.UInt32(flags), reason) for path, (flags, reason) in self.held.items()]


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def CloseCount(self):
    return dbus.UInt32(self.closes)
