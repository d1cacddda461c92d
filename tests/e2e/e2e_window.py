# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program's window as a keyboard user and a watcher of the bar see it: Enter on the focused
开 始 starts the countdown, and a target less than a second ahead leaves the bar still. And its page
buttons as a user in a terminal sees them: the page reaches the launcher, the launcher's chatter never
reaches the terminal. And the window as a screen reader reads it through AT-SPI."""

import os
import pathlib
import stat
import subprocess
import sys
import time
import unittest
import urllib.parse

import harness

BINARY = sys.argv.pop(1)
BAR = (32, 88, 281, 17)  # the bar's place in the window: x, y, width, height
# The page buttons' centres in the window, and the pages they open. A build left without the maker's
# site (the reserved .example host) opens the help installed with it.
HOME = os.environ["ZRV_TEST_HOME_URL"]
HELP = (pathlib.Path(os.path.realpath(os.environ["ZRV_TEST_HELP_PAGE"])).as_uri()
        if urllib.parse.urlsplit(HOME).hostname.endswith(".example") else HOME + "/html/11.html")
PAGE_BUTTONS = [
    ("使用帮助", (464, 136), HELP),
    ("访问Zorvat", (368, 136), HOME + "/"),
    ("捐助我们", (368, 96), HOME + "/html/16.html"),
]
# Where the program finds the desktop's launcher: each is a script that records the page it is given
# and talks on its stdout and stderr, as browsers do ("Gtk-Message: ...", "Opening in existing session").
LAUNCHERS = [
    # (name, launcher's file name, environment besides PATH)
    ("xdg-open on PATH", "xdg-open", {}),
    ("no xdg-open, $BROWSER", "recording-browser", {"BROWSER": "recording-browser"}),
    ("no xdg-open, $DEFAULT_BROWSER", "recording-browser", {"DEFAULT_BROWSER": "recording-browser"}),
]
CHATTER = "launcher chatter"
ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Window(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session(BINARY)
        self.addCleanup(self.session.close)
        self.session.start_app()

    def type_target(self, target):
        self.session.click(150, 60)  # the hours of the time field
        self.session.xdotool("key", "Up", "Down")  # selects the hours
        self.session.xdotool("type", "--delay", "30", target.strftime("%H%M%S"))

    def bar_pixels(self):
        """The bar as the X server shows it, as RGB bytes."""
        geometry = self.session.xdotool("getwindowgeometry", "--shell", self.session.window)
        position = dict(line.split("=") for line in geometry.splitlines())
        x, y = int(position["X"]) + BAR[0], int(position["Y"]) + BAR[1]
        return subprocess.run(["import", "-window", "root", "-crop", f"{BAR[2]}x{BAR[3]}+{x}+{y}", "rgb:-"],
                              env=self.session.env, check=True, capture_output=True).stdout

    def enter_on_the_focused_start_button(self, key):
        target, target_epoch = harness.next_whole_second_target(4)
        self.type_target(target)
        self.session.xdotool("key", "shift+Tab")  # from the time field back to 开 始 (停 止 is disabled)
        self.session.xdotool("key", key)
        harness.wait_for(lambda: self.session.poweroff_calls(), 8, "the PowerOff call")
        (logged,) = self.session.poweroff_log_times()
        self.assertGreaterEqual(logged, target_epoch, "powered off before the target")

    def test_return_on_the_focused_start_button(self):
        self.enter_on_the_focused_start_button("Return")

    def test_keypad_enter_on_the_focused_start_button(self):
        self.enter_on_the_focused_start_button("KP_Enter")

    def test_bar_after_a_target_less_than_a_second_ahead(self):
        target, target_epoch = harness.next_whole_second_target(3)
        self.type_target(target)
        time.sleep(max(0.0, target_epoch - time.time() - 0.6))
        self.session.click(368, 56)  # Start, about 0.6 s before the target
        harness.wait_for(lambda: self.session.poweroff_calls(), 5, "the PowerOff call")
        first = self.bar_pixels()
        time.sleep(0.5)
        # Qt animates a bar whose maximum is 0 as "busy", on and on.
        self.assertTrue(first == self.bar_pixels(), "the bar moves: its maximum is 0")


class PageLaunchers(unittest.TestCase):
    def launch_pages(self, session, launcher, environment):
        """Clicks each page button with the given launcher; gives what the program printed meanwhile."""
        bin_dir = os.path.join(session.directory.name, "bin")
        os.mkdir(bin_dir)
        log = os.path.join(session.directory.name, "launches.log")
        script = os.path.join(bin_dir, launcher)
        with open(script, "w") as file:
            file.write(f"#!/bin/sh\necho '{CHATTER} on stdout'\necho '{CHATTER} on stderr' >&2\n"
                       f"printf '%s\\n' \"$*\" >> '{log}'\n")
        os.chmod(script, stat.S_IRWXU)
        # Nothing else on PATH: no launcher of the machine's own may take the pages.
        session.start_app(environment=dict(environment, PATH=bin_dir))
        for _, (x, y), _ in PAGE_BUTTONS:
            session.click(x, y)
        expected = [page for _, _, page in PAGE_BUTTONS]

        def launches():
            if not os.path.exists(log):
                return []
            with open(log) as lines:
                return lines.read().splitlines()
        harness.wait_for(lambda: len(launches()) >= len(expected), 10, "the launches")
        self.assertEqual(launches(), expected)
        # The program goes on after its pages; whatever it was given to print is in its files by its end.
        self.assertIsNone(session.app.poll())
        session.app.terminate()
        session.app.wait(10)
        with open(session.app_output) as output, open(session.app_errors) as errors:
            return output.read(), errors.read()

    def test_launcher_chatter_stays_out_of_the_terminal(self):
        for name, launcher, environment in LAUNCHERS:
            with self.subTest(name):
                session = harness.Session(BINARY)
                try:
                    output, errors = self.launch_pages(session, launcher, environment)
                finally:
                    session.close()
                self.assertNotIn(CHATTER, output)
                self.assertNotIn(CHATTER, errors)


class ScreenReader(unittest.TestCase):
    """The desktop's accessibility bus (at-spi2-core), started by the private session bus on the program's
    first call, as on a desktop with a screen reader running."""

    def setUp(self):
        self.session = harness.Session(BINARY)
        self.addCleanup(self.session.close)
        session_bus = harness.dbus.SessionBus()
        # The accessibility bus puts its socket in the runtime directory of the display: this session's.
        session_bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").UpdateActivationEnvironment(
            {"XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"], "DISPLAY": self.session.display},
            dbus_interface="org.freedesktop.DBus")
        # Qt otherwise waits for the desktop to say that assistive technologies are in use.
        self.session.start_app(environment={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        address = session_bus.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
        self.bus = harness.dbus.bus.BusConnection(str(address))

    def node(self, reference):
        """(role, name, object) of an accessible object."""
        accessible = self.bus.get_object(*reference)
        return (str(accessible.GetRoleName(dbus_interface=ACCESSIBLE)),
                str(accessible.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)), accessible)

    def children(self, accessible):
        return [self.node(child) for child in accessible.GetChildren(dbus_interface=ACCESSIBLE)]

    def application(self):
        """The program's entry in the registry's list of applications, once it is there."""
        registry = self.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        daemon = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        for name, path in registry.GetChildren(dbus_interface=ACCESSIBLE):
            if daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus") == self.session.app.pid:
                return self.node((name, path))
        return None

    def test_window_as_a_screen_reader_reads_it(self):
        self.session.click(150, 60)  # the hours of the time field
        self.session.xdotool("key", "Up", "Down")  # selects the hours
        self.session.xdotool("type", "--delay", "30", "230509")
        role, name, application = harness.wait_for(self.application, 10, "the program on the accessibility bus")
        self.assertEqual((role, name), ("application", "Zorvat定时关机"))
        [(role, name, frame)] = self.children(application)
        self.assertEqual((role, name), ("frame", harness.WINDOW_TITLE))
        parts = {(role, name): accessible for role, name, accessible in self.children(frame)}
        self.assertIn(("push button", "开  始"), parts)
        field = parts[("spin box", "关机时间")]
        # The time as the field shows it, through the text a reader speaks.
        self.assertEqual(field.GetText(0, -1, dbus_interface="org.a11y.atspi.Text"), "23:05:09")


if __name__ == "__main__":
    unittest.main(verbosity=2)
