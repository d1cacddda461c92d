# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the real zrv_shutdown in a real X server with a mock logind on a private system bus.

Used by the end-to-end tests and the benchmark; run it inside tests/support/private-system-bus.sh."""

import datetime
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

import dbus

NOTIFICATIONS = "org.freedesktop.Notifications"
LOGIND = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
MOCK_INTERFACE = "org.freedesktop.DBus.Mock"
WINDOW_TITLE = "Zorvat定时关机 v1.52"
# The power thread sleeps until the target itself, so an unhindered request lands within milliseconds of it
# (the benchmark prints the figure). The tests allow a quarter of a second, room for a machine busy with
# other tests, and still catch a request that waited for anything: the window's tick, a layout, a slow answer.
ON_TIME_SECONDS = 0.25
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
LATE_ANSWERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "logind_late_answers.py")


def refuse_unless_private_bus():
    address = os.environ.get("DBUS_SYSTEM_BUS_ADDRESS", "")
    if not address or address != os.environ.get("ZRV_PRIVATE_SYSTEM_BUS") or "/run/dbus/" in address:
        sys.exit("refusing to run: DBUS_SYSTEM_BUS_ADDRESS is not the private bus of private-system-bus.sh")


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


class Session:
    """An X server, a mock logind and, once started, the program."""

    def __init__(self, binary, notification_capabilities=None, notification_server=True):
        refuse_unless_private_bus()
        self.binary = binary
        self.directory = tempfile.TemporaryDirectory(prefix="zrv-e2e-")
        self.processes = []
        self.app = None
        self.window = None
        self.display = self._start_xvfb()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        self.logind_log = os.path.join(self.directory.name, "logind.log")
        self._spawn(["/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "logind", "-l", self.logind_log])
        bus = dbus.SystemBus()
        wait_for(lambda: bus.name_has_owner(LOGIND), 10, "the mock logind")
        self.mock = dbus.Interface(bus.get_object(LOGIND, LOGIND_PATH), MOCK_INTERFACE)
        # A notification daemon on the private session bus, to see what the user is told.
        self.notifications = None
        if notification_server:
            # notification_capabilities: e.g. "body actions"; by default the template's, which lack actions.
            notification_daemon = ["/usr/bin/python3", "-m", "dbusmock", "-t", "notification_daemon"]
            if notification_capabilities:
                notification_daemon += ["-p", json.dumps({"capabilities": notification_capabilities})]
            self._spawn(notification_daemon)
            session = dbus.SessionBus()
            wait_for(lambda: session.name_has_owner(NOTIFICATIONS), 10, "the mock notification daemon")
            server = session.get_object(NOTIFICATIONS, "/org/freedesktop/Notifications")
            self.notifications = dbus.Interface(server, MOCK_INTERFACE)

    def _spawn(self, command, **kwargs):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        # -noreset: the server would otherwise reset whenever its last client (say, a polling xdotool) leaves,
        # refusing connections meanwhile, and a program starting at that moment would find no display.
        self.xvfb_log = os.path.join(self.directory.name, "xvfb.log")
        with open(self.xvfb_log, "w") as log:
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                          "-nolisten", "tcp", "-noreset"],
                                         stdout=subprocess.DEVNULL, stderr=log, pass_fds=(write_end,))
        self.processes.append(self.xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        return ":" + number

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, check=True, capture_output=True,
                              text=True).stdout.strip()

    def start_app(self, movable_clock=False, arguments=(), environment=None):
        """Starts the program (with the given command-line arguments and environment variables besides the
        session's); with movable_clock its wall clock can be moved by move_clock() (libfaketime), while its
        timers keep real time."""
        env = dict(self.env, **(environment or {}))
        if movable_clock:
            self.clock_file = os.path.join(self.directory.name, "clock")
            self.move_clock(0)
            env = dict(env, LD_PRELOAD=FAKETIME_LIBRARY, FAKETIME_TIMESTAMP_FILE=self.clock_file,
                       FAKETIME_NO_CACHE="1", FAKETIME_DONT_FAKE_MONOTONIC="1")
        started = time.monotonic()
        self.app = self.spawn_app([self.binary, *arguments], env=env)
        self.window = self.wait_for_window(self._find_window)
        return time.monotonic() - started

    def spawn_app(self, command, env):
        """Starts the program, keeping what it says on stderr (for when it does not come up) and on stdout."""
        self.app_errors = os.path.join(self.directory.name, f"app-{len(self.processes)}.stderr")
        self.app_output = os.path.join(self.directory.name, f"app-{len(self.processes)}.stdout")
        with open(self.app_output, "w") as output, open(self.app_errors, "w") as errors:
            process = subprocess.Popen(command, stdout=output, stderr=errors, env=env)
        self.processes.append(process)
        return process

    def wait_for_window(self, find):
        """find() until it gives the window; a program that ended meanwhile fails at once, saying why."""
        def found_or_ended():
            if self.app.poll() is not None:
                with open(self.app_errors) as errors, open(self.xvfb_log) as xvfb_log:
                    xvfb = "running" if self.xvfb.poll() is None else f"ended with status {self.xvfb.returncode}"
                    raise AssertionError(f"the program ended with status {self.app.returncode} before its "
                                         f"window showed: {errors.read().strip()}\n(Xvfb on {self.display}: "
                                         f"{xvfb}; its log: {xvfb_log.read().strip()})")
            return find()
        return wait_for(found_or_ended, 20, "the main window")

    def move_clock(self, seconds):
        with open(self.clock_file, "w") as clock:
            clock.write(f"{seconds:+d}s\n")

    def find_windows(self, name):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                              capture_output=True, text=True).stdout.split()

    def _find_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", WINDOW_TITLE], env=self.env,
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def click(self, x, y):
        self.xdotool("mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def start_countdown(self, target):
        """Types the target into the time field and presses Start, as a user would."""
        self.click(150, 60)  # the hours of the time field
        self.xdotool("key", "Up", "Down")  # selects the hours
        self.xdotool("type", "--delay", "30", target.strftime("%H%M%S"))
        self.click(368, 56)  # Start

    def answer_late(self, **delays_ms):
        """Makes the mock logind answer the named methods late (-1: never), e.g. CanPowerOff=12000, while it
        answers every other call at once."""
        parameters = dbus.Dictionary({f"{method}DelayMs": dbus.Int32(ms) for method, ms in delays_ms.items()},
                                     signature="sv")
        self.mock.AddTemplate(os.path.normpath(LATE_ANSWERS), parameters)

    def poweroff_calls(self):
        """(timestamp, interactive) of each PowerOff the mock logind received."""
        return [(float(stamp), bool(arguments[0])) for stamp, arguments in self.mock.GetMethodCalls("PowerOff")]

    def notification_summaries(self):
        """The summary line of each desktop notification shown."""
        return [str(arguments[3]) for _, arguments in self.notifications.GetMethodCalls("Notify")]

    def poweroff_log_times(self):
        """Times of the PowerOff calls, as the mock logged them (to the millisecond)."""
        times = []
        with open(self.logind_log) as log:
            for line in log:
                parts = line.split()
                if len(parts) >= 2 and parts[1] == "PowerOff":
                    times.append(float(parts[0]))
        return times

    def freeze_system_bus(self):
        """Stops the (private) system bus daemon until thaw_system_bus(); nothing on that bus answers meanwhile."""
        self.bus_daemon = self._stop_bus_daemon(dbus.SystemBus())

    def thaw_system_bus(self):
        if getattr(self, "bus_daemon", None):
            os.kill(self.bus_daemon, signal.SIGCONT)
            self.bus_daemon = None

    def freeze_session_bus(self):
        """Stops the (private) session bus daemon until close(): it still takes connections into its listen
        queue, and answers nothing."""
        self.session_bus_daemon = self._stop_bus_daemon(dbus.SessionBus())

    @staticmethod
    def _stop_bus_daemon(bus):
        daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        pid = int(daemon.GetConnectionUnixProcessID("org.freedesktop.DBus", dbus_interface="org.freedesktop.DBus"))
        os.kill(pid, signal.SIGSTOP)
        return pid

    def app_pid(self):
        return self.app.pid

    def close(self):
        self.thaw_system_bus()
        if getattr(self, "session_bus_daemon", None):
            os.kill(self.session_bus_daemon, signal.SIGCONT)
            self.session_bus_daemon = None
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        self.directory.cleanup()


def next_whole_second_target(seconds_ahead, margin=60):
    """A target time of day a few whole seconds ahead, and the epoch time it stands for.

    The program only takes targets later today: when the target and `margin` seconds after it would reach
    past midnight, this first waits until the new day has begun (at most a few minutes, once a day)."""
    now = datetime.datetime.now()
    midnight = datetime.datetime.combine(now.date() + datetime.timedelta(days=1), datetime.time())
    if now + datetime.timedelta(seconds=seconds_ahead + margin) >= midnight:
        print(f"waiting {(midnight - now).total_seconds():.0f} s for midnight to pass", file=sys.stderr)
        time.sleep((midnight - now).total_seconds() + 1)
        now = datetime.datetime.now()
    target = (now + datetime.timedelta(seconds=seconds_ahead)).replace(microsecond=0)
    return target, target.timestamp()
