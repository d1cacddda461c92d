#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
'''The real program, counting down while it sits in the tray: closed to the tray it still powers off at
the target; ended from the tray menu or with its Exit button it never does, and exits with status 0.

Run through run_in_session.sh, which gives it Xvfb, a session bus and a private system bus. A mock
logind on that private bus takes the power-off; the script refuses to run on any other system bus.
Usage: tray_power_test.py PATH_TO_zrv_shutdown
'''

import ctypes
import datetime
import os
import re
import subprocess
import sys
import tempfile
import time

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'e2e'))
from harness import refuse_unless_private_bus, wait_for  # noqa: E402

WATCHER = 'org.kde.StatusNotifierWatcher'
LOGIND = 'org.freedesktop.login1'
MENU = 'com.canonical.dbusmenu'
LEAD_SECONDS = 5  # from the Start click to the target: time enough to type, click and close


class Mock:
    '''A dbusmock service, up once its name is on the bus.'''

    def __init__(self, arguments, bus, name):
        self.bus, self.name = bus, name
        self.process = subprocess.Popen(['/usr/bin/python3', '-m', 'dbusmock'] + arguments,
                                        stdout=subprocess.DEVNULL)
        wait_for(lambda: bus.name_has_owner(name), 10, name)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        wait_for(lambda: not self.bus.name_has_owner(self.name), 10, f'{self.name} to leave')


# --- the X server, as a user's mouse and window manager use it ---

def xdotool(*arguments):
    return subprocess.run(['xdotool'] + [str(a) for a in arguments], check=True, capture_output=True,
                          text=True, timeout=20).stdout


def click_in(window, x, y):
    xdotool('mousemove', '--window', window, x, y, 'click', 1)


def map_state(window):
    info = subprocess.run(['xwininfo', '-id', str(window)], check=True, capture_output=True, text=True,
                          timeout=20).stdout
    return re.search(r'Map State: (\w+)', info).group(1)


def close_window(window):
    '''Sends WM_DELETE_WINDOW, as a window manager does for the close button or Alt+F4.'''
    class ClientMessage(ctypes.Structure):
        _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                    ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                    ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]

    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, 'no X display'
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class Program:
    '''The program, with its window found; a countdown can be started on it.'''

    def __init__(self, path, session, logind, env=None):
        self.session = session
        self.logind = logind
        self.process = subprocess.Popen([path], env=env)
        try:
            self.window = int(xdotool('search', '--sync', '--onlyvisible', '--pid', self.process.pid,
                                      '--name', 'Zorvat').split()[0])
        except subprocess.SubprocessError:
            self.end()
            raise

    def start_countdown(self):
        now = datetime.datetime.now()
        midnight = (now + datetime.timedelta(days=1)).replace(hour=0, minute=0, second=0, microsecond=0)
        if (midnight - now).total_seconds() < LEAD_SECONDS + 5:
            time.sleep((midnight - now).total_seconds() + 1)  # a target after midnight is refused
        target = (datetime.datetime.now() + datetime.timedelta(seconds=LEAD_SECONDS)).replace(microsecond=0)
        # The time field (HH:mm:ss under the C locale), then Start: client positions of the window.
        click_in(self.window, 150, 60)
        # Up and Down select the hours; each two digits typed then move on to the next section.
        xdotool('key', 'Up', 'Down')
        xdotool('type', '--delay', 30, target.strftime('%H%M%S'))
        click_in(self.window, 368, 56)
        # Start asks logind whether a power-off will be allowed only once the countdown runs.
        wait_for(lambda: self.logind_calls('CanPowerOff'), 10, 'the countdown to start')
        return target.timestamp()

    def logind_calls(self, method):
        return self.logind.GetMethodCalls(method, dbus_interface='org.freedesktop.DBus.Mock')

    def tray_item(self):
        '''The bus name under which the program's icon registered with the panel.'''
        watcher = self.session.get_object(WATCHER, '/StatusNotifierWatcher')
        daemon = self.session.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus')
        for name in watcher.Get(WATCHER, 'RegisteredStatusNotifierItems',
                                dbus_interface='org.freedesktop.DBus.Properties'):
            if self.session.name_has_owner(name) and daemon.GetConnectionUnixProcessID(
                    name, dbus_interface='org.freedesktop.DBus') == self.process.pid:
                return str(name)
        return None

    def close_to_tray(self):
        close_window(self.window)
        wait_for(lambda: map_state(self.window) == 'IsUnMapped', 10, 'the window to leave the screen')
        wait_for(self.tray_item, 10, 'the icon to register with the panel')

    def click_tray_menu(self, label):
        menu = self.session.get_object(self.tray_item(), '/MenuBar')
        _, (_, _, entries) = menu.GetLayout(0, -1, [], dbus_interface=MENU)
        ids = {str(entry[1]['label']): int(entry[0]) for entry in entries}
        menu.Event(ids[label], 'clicked', dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)

    def end(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


def power_off_times(log):
    with open(log, encoding='utf-8') as lines:
        return [(float(m.group(1)), m.group(2)) for m in
                (re.match(r'(\d+\.\d+) PowerOff (\S+)$', line.strip()) for line in lines) if m]


# --- the cases ---

def close_while_counting(program, log):
    target = program.start_countdown()
    program.close_to_tray()
    wait_for(lambda: power_off_times(log), LEAD_SECONDS + 10, 'PowerOff')
    [(when, interactive)] = power_off_times(log)
    assert interactive == 'False', f'PowerOff({interactive})'
    assert target <= when <= target + 0.5, f'PowerOff came {when - target:+.3f} s from the target'
    print(f'PowerOff(false) came {when - target:+.3f} s from the target')


def ended_while_counting(program, log, end):
    program.start_countdown()
    item = end(program)
    assert program.process.wait(10) == 0, f'exit status {program.process.returncode}'
    assert not program.logind_calls('PowerOff'), 'a power-off was asked for'
    assert not power_off_times(log)
    if item:
        wait_for(lambda: not program.session.name_has_owner(item), 10, 'the icon to leave the panel')


def exit_button(program):
    click_in(program.window, 464, 96)


def tray_menu_exit(program):
    program.close_to_tray()
    item = program.tray_item()
    program.click_tray_menu('退出程序')
    return item


CASES = [
    ('close while counting: powers off at the target', close_while_counting),
    ('Exit button while counting: ends, no power-off',
     lambda program, log: ended_while_counting(program, log, exit_button)),
    ('tray menu 退出程序 while counting: ends, no power-off, icon removed',
     lambda program, log: ended_while_counting(program, log, tray_menu_exit)),
]


def main():
    refuse_unless_private_bus()
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    session = dbus.SessionBus()
    system = dbus.SystemBus()
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        watcher = Mock(['-t', os.path.join(HERE, 'status_notifier_watcher.py')], session, WATCHER)
        for number, (name, case) in enumerate(CASES):
            log = os.path.join(work, f'logind-{number}.log')
            logind = Mock(['--system', '-t', 'logind', '-l', log], system, LOGIND)
            program = None
            try:
                program = Program(sys.argv[1], session, system.get_object(LOGIND, '/org/freedesktop/login1'))
                case(program, log)
                print(f'PASS: {name}')
            except (AssertionError, subprocess.SubprocessError, dbus.DBusException) as error:
                failed += 1
                print(f'FAIL: {name}: {error!r}')
            finally:
                if program:
                    program.end()
                logind.stop()
        watcher.stop()
    print(f'{len(CASES) - failed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
