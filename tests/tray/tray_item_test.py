#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
'''The real program's tray item as a StatusNotifierItem panel sees it: named by the program's name in the
user's language, not by its file's, with the status as its tooltip; and its window still tells the
desktop the file's name (WM_CLASS), which the desktop entry's StartupWMClass matches.

Run through run_in_session.sh, which gives it Xvfb, a session bus and a private system bus.
Usage: tray_item_test.py PATH_TO_zrv_shutdown
'''

import os
import re
import subprocess
import sys
import unittest

import dbus

from tray_power_test import HERE, WATCHER, Mock, Program, refuse_unless_private_bus

ITEM = 'org.kde.StatusNotifierItem'
BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else sys.exit(__doc__)

# The language a session chooses with its locale, and what the panel then shows.
LANGUAGES = [
    # (LC_ALL, Title, tooltip title)
    ('C.UTF-8', 'Zorvat定时关机', '空闲'),
    ('zh_CN.UTF-8', 'Zorvat定时关机', '空闲'),
    ('en_US.UTF-8', 'Zorvat Timed Shutdown', 'Idle'),
]


def wm_class(window):
    info = subprocess.run(['xprop', '-id', str(window), 'WM_CLASS'], check=True, capture_output=True,
                          text=True, timeout=20).stdout
    return re.findall(r'"([^"]*)"', info)


class TrayItem(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        refuse_unless_private_bus()
        cls.session = dbus.SessionBus()
        cls.watcher = Mock(['-t', os.path.join(HERE, 'status_notifier_watcher.py')], cls.session, WATCHER)

    @classmethod
    def tearDownClass(cls):
        cls.watcher.stop()

    def test_item_named_in_the_users_language(self):
        for locale, title, idle in LANGUAGES:
            with self.subTest(LC_ALL=locale):
                env = dict(os.environ, LC_ALL=locale)
                env.pop('LANGUAGE', None)
                program = Program(BINARY, self.session, None, env)
                try:
                    program.close_to_tray()
                    item = self.session.get_object(program.tray_item(), '/StatusNotifierItem')
                    properties = item.GetAll(ITEM, dbus_interface='org.freedesktop.DBus.Properties')
                    window_class = wm_class(program.window)
                finally:
                    program.end()
                self.assertEqual(str(properties['Title']), title)
                # (icon name, images, title, text)
                self.assertEqual(str(properties['ToolTip'][2]), idle)
                self.assertEqual(window_class[0], 'zrv_shutdown')


if __name__ == '__main__':
    unittest.main(verbosity=2)
