# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line of the real program: what it prints and its exit statuses without a display, and a
second start acting on the running first one (under Xvfb, with a mock logind on a private system bus)."""

import datetime
import re
import os
import signal
import subprocess
import sys
import time
import unicodedata
import unittest

import harness

BINARY = os.path.realpath(sys.argv.pop(1))
# Longer than the program's own wait for the running instance (5 s): a second start never takes this long.
SECOND_START_LIMIT = 20


def without_display(language):
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL", "LC_MESSAGES")}
    env["LANG"] = language
    return env


def run(arguments, env):
    return subprocess.run([BINARY, *arguments], env=env, capture_output=True, text=True,
                          timeout=SECOND_START_LIMIT)


def running_copies():
    """Processes of the program under test in this test's session (other tests may run it at the same
    time on buses of their own)."""
    session = ("DBUS_SESSION_BUS_ADDRESS=" + os.environ["DBUS_SESSION_BUS_ADDRESS"]).encode()
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    ours = session in environ.read().split(b"\0")
                if ours and os.readlink(f"/proc/{pid}/exe") == BINARY:
                    found.append(int(pid))
            except OSError:
                pass
    return found


class WithoutDisplay(unittest.TestCase):
    """No X, no Wayland, no QT_QPA_PLATFORM, no running instance: nothing may abort."""

    CASES = [
        # name, arguments, LANG, exit status, text on stdout, text on stderr
        ("--version", ["--version"], "C.UTF-8", 0, "zrv_shutdown 1.52\n", None),
        ("--help in Chinese", ["--help"], "zh_CN.UTF-8", 0, "用法：zrv_shutdown [选项]", None),
        ("--help in the C locale is Chinese", ["-h"], "C.UTF-8", 0, "停止正在运行的倒计时。", None),
        ("--help in English", ["--help"], "en_US.UTF-8", 0, "Usage: zrv_shutdown [options]", None),
        ("--help in German is English", ["--help"], "de_DE.UTF-8", 0, "Stop the running countdown.", None),
        ("unknown option, Chinese", ["--now"], "zh_CN.UTF-8", 2, "", "未知选项"),
        ("unknown option, English", ["--now"], "en_US.UTF-8", 2, "", "Unknown option 'now'"),
        ("invalid time, Chinese", ["--at", "25:00"], "zh_CN.UTF-8", 2, "", "无效的时间“25:00”"),
        ("invalid time, English", ["--at", "25:00"], "en_US.UTF-8", 2, "", "Invalid time “25:00”"),
        ("two actions", ["--status", "--cancel"], "C.UTF-8", 2, "", "--status"),
        ("--status, none running", ["--status"], "en_US.UTF-8", 3, "zrv_shutdown is not running.\n", None),
        ("--cancel, none running", ["--cancel"], "en_US.UTF-8", 1, "No countdown is running.\n", None),
        ("a start needs a display", [], "en_US.UTF-8", 4, "", "needs a graphical session"),
        ("--at needs a display when none runs", ["--at", "23:59"], "zh_CN.UTF-8", 4, "", "需要图形会话"),
    ]

    def test_table(self):
        for name, arguments, language, status, out, err in self.CASES:
            with self.subTest(name):
                result = run(arguments, without_display(language))
                self.assertEqual(result.returncode, status, result.stderr)
                if out is not None:
                    self.assertIn(out, result.stdout)
                if out == "":
                    self.assertEqual(result.stdout, "")
                if err is not None:
                    self.assertIn(err, result.stderr)
                else:
                    self.assertEqual(result.stderr, "")
        self.assertEqual(running_copies(), [], "a start without a display stayed behind")


    def test_help_fits_a_terminal(self):
        """--help in display columns, as a terminal shows it (Chinese characters take two): no line is wider
        than 80 and every option's description starts in one column, in each language."""
        def columns(text):
            return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)

        for language in ("zh_CN.UTF-8", "en_US.UTF-8"):
            with self.subTest(language):
                result = run(["--help"], without_display(language))
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stdout.splitlines()
                self.assertGreater(len(lines), 15)
                for line in lines:
                    self.assertLessEqual(columns(line), 80, line)
                starts = set()
                for line in lines:
                    if starts and not line.strip():
                        break  # the options end
                    if line.startswith("  -"):
                        names_end = line.index("  ", 2)
                        description = len(line) - len(line[names_end:].lstrip(" "))
                        starts.add(columns(line[:description]))
                    elif starts and line.startswith(" " * 5) and line.strip():
                        starts.add(len(line) - len(line.lstrip(" ")))  # a description's next line
                self.assertEqual(len(starts), 1, f"descriptions start in columns {sorted(starts)}")

    def test_no_session_bus(self):
        env = dict(without_display("en_US.UTF-8"), DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
        for arguments, status in ((["--status"], 3), (["--cancel"], 1)):
            with self.subTest(arguments=arguments):
                result = run(arguments, env)
                self.assertEqual(result.returncode, status)
                self.assertIn("Cannot reach the session bus", result.stderr)


def memory(pid):
    """VmRSS and VmHWM of a process, in KiB."""
    with open(f"/proc/{pid}/status") as status:
        return {line.split(":")[0]: int(line.split()[1]) for line in status
                if line.startswith(("VmRSS:", "VmHWM:"))}


class PlatformFailure(unittest.TestCase):
    """A Qt platform that cannot be started ends the start with status 4 and a plain message, not an abort."""

    CASES = [
        # name, arguments, changes to the environment without a display
        ("-platform bogus", ["-platform", "bogus"], {}),
        ("QT_QPA_PLATFORM=bogus", [], {"QT_QPA_PLATFORM": "bogus"}),
        ("an X display nobody serves", [], {"QT_QPA_PLATFORM": "xcb", "DISPLAY": ":1979"}),
    ]

    def test_table(self):
        self.assertFalse(os.path.exists("/tmp/.X11-unix/X1979"), "display :1979 is served here")
        for name, arguments, changes in self.CASES:
            with self.subTest(name):
                result = run(arguments, dict(without_display("en_US.UTF-8"), **changes))
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertIn("Qt's graphical platform could not be started", result.stderr)
                self.assertEqual(result.stdout, "")


class SilentSessionBus(unittest.TestCase):
    """A session bus daemon that has stopped (SIGSTOP: it still takes connections into its listen queue), and
    one that takes clients in but answers no call after their Hello: the commands meant for a running
    instance end with status 4 within 6 s, and a start runs alone with its window."""

    LIMIT = 6
    COMMANDS = (["--status"], ["--cancel"], ["--at", "23:59"])

    def setUp(self):
        self.session = harness.Session(BINARY)
        self.addCleanup(self.session.close)
        self.env = dict(self.session.env, LC_ALL="en_US.UTF-8")

    def commands_end(self, env, message):
        """Runs the commands side by side (each waits on its own) and checks how each ended."""
        started = time.monotonic()
        commands = [subprocess.Popen([BINARY, *arguments], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True) for arguments in self.COMMANDS]
        for arguments, command in zip(self.COMMANDS, commands):
            with self.subTest(arguments=arguments):
                try:
                    out, err = command.communicate(timeout=SECOND_START_LIMIT)
                except subprocess.TimeoutExpired:
                    command.kill()
                    command.communicate()
                    self.fail(f"still running after {SECOND_START_LIMIT} s")
                self.assertLess(time.monotonic() - started, self.LIMIT)
                self.assertEqual((command.returncode, out), (4, ""), err)
                self.assertIn(message, err)

    def test_stopped_daemon(self):
        self.session.freeze_session_bus()
        self.commands_end(self.env, "The session bus did not answer within 2 seconds")

    def test_daemon_that_answers_no_call(self):
        socket_path = os.path.join(self.session.directory.name, "stalling_bus")
        bus = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "stalling_bus.py"),
                                socket_path], stdout=subprocess.PIPE, text=True)
        self.addCleanup(bus.stdout.close)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())
        self.commands_end(env, "did not answer within 5 seconds")

    def test_a_start_runs_alone_beside_a_stopped_daemon(self):
        self.session.freeze_session_bus()
        started = time.monotonic()
        app = subprocess.Popen([BINARY], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            harness.wait_for(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name", "v1.52"],
                env=self.env, capture_output=True, text=True).stdout.split(), 15, "the main window")
            shown = time.monotonic() - started
        finally:
            app.terminate()
            _, errors = app.communicate(timeout=10)
        self.assertLess(shown, self.LIMIT)
        self.assertEqual(errors.count("Cannot reach the session bus (it did not answer within 2 seconds)"), 1, errors)


def later_today(seconds):
    """A time of day this many seconds ahead, or None when that would cross midnight."""
    now = datetime.datetime.now()
    target = now + datetime.timedelta(seconds=seconds)
    return target.strftime("%H:%M:%S") if target.date() == now.date() else None


class SecondStart(unittest.TestCase):
    """A running first instance under Xvfb with a window manager; each second start acts on it and ends."""

    def setUp(self):
        self.session = harness.Session(BINARY)
        self.addCleanup(self.session.close)
        # A window mapped while the window manager is still starting up may stay unmapped. On a loaded
        # machine openbox has been seen to end before it took the screen: start it again then.
        window_manager = self.session._spawn(["openbox"], env=self.session.env)

        def managed():
            nonlocal window_manager
            if window_manager.poll() is not None:
                window_manager = self.session._spawn(["openbox"], env=self.session.env)
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
                ["xprop", "-root"], env=self.session.env, capture_output=True, text=True).stdout

        harness.wait_for(managed, 30, "openbox")
        self.session.start_app()
        self.first = self.session.app_pid()

    def second(self, *arguments, language="C.UTF-8", display=True):
        env = dict(self.session.env, LC_ALL=language) if display else without_display(language)
        started = time.monotonic()
        result = run(list(arguments), env)
        self.assertLess(time.monotonic() - started, SECOND_START_LIMIT)
        self.assertEqual(running_copies(), [self.first], "the first instance is the only one")
        return result

    def map_state(self):
        info = subprocess.run(["xwininfo", "-id", self.session.window], env=self.session.env,
                              capture_output=True, text=True, check=True).stdout
        return next(line.split(":")[1].strip() for line in info.splitlines() if "Map State" in line)

    def test_no_arguments_raises_the_first(self):
        for attempt in range(3):
            self.session.xdotool("windowminimize", "--sync", self.session.window)
            harness.wait_for(lambda: self.map_state() == "IsUnMapped", 10, "the window to be minimized")
            result = self.second()
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
            harness.wait_for(lambda: self.map_state() == "IsViewable", 10, f"the window to come back ({attempt})")

    def test_statuses(self):
        ahead = later_today(3600)
        if ahead is None:
            self.skipTest("too close to midnight for a target an hour ahead")
        result = self.second("--status")
        self.assertEqual((result.returncode, result.stdout), (0, "空闲\n"), result.stderr)
        self.assertEqual(self.second("--cancel").returncode, 1)

        refused = self.second("--at", "00:00", language="en_US.UTF-8")
        self.assertEqual(refused.returncode, 2)
        # The running instance answers in its own language (C: Chinese).
        self.assertEqual(refused.stderr, "关机时间不能小于或等于当前时间\n")

        # Armed from a terminal without a display; the answer is the status line.
        armed = self.second("--at", ahead, display=False)
        self.assertEqual(armed.returncode, 0, armed.stderr)
        self.assertRegex(armed.stdout, rf"^将在 {ahead} 关机，还剩 [01]:\d+:\d+\n$")
        self.assertRegex(self.second("--status").stdout, rf"^将在 {ahead} 关机，还剩 [01]:\d+:\d+\n$")
        # Armed again: the target moves, and the answer says from what to what.
        later = later_today(5400)
        if later is not None:
            again = self.second("--at", later)
            self.assertEqual((again.returncode, again.stdout), (0, f"关机时间已从 {ahead} 改为 {later}。\n"),
                             again.stderr)
        # A trial run never reaches the real countdown of the running instance.
        self.assertEqual(self.second("--dry-run", "--at", ahead).returncode, 2)

        self.assertEqual(self.second("--cancel", display=False).returncode, 0)
        self.assertEqual(self.second("--status").stdout, "空闲\n")
        self.assertEqual(self.second("--cancel").returncode, 1)
        self.assertEqual(self.session.poweroff_calls(), [])

    def test_in_arms_and_at_moves_the_target(self):
        ahead = later_today(3 * 3600)
        if ahead is None:
            self.skipTest("too close to midnight for a target three hours ahead")
        armed = self.second("--in", "1h30m", display=False)
        self.assertEqual(armed.returncode, 0, armed.stderr)
        match = re.match(r"^将在 ((?:明天 )?\d\d:\d\d:\d\d) 关机，还剩 1:(?:29:5\d|30:0)\n$", armed.stdout)
        self.assertTrue(match, armed.stdout)
        moved = self.second("--at", ahead)
        self.assertEqual((moved.returncode, moved.stdout), (0, f"关机时间已从 {match.group(1)} 改为 {ahead}。\n"),
                         moved.stderr)
        self.assertRegex(self.second("--status").stdout, rf"^将在 {ahead} 关机，还剩 [23]:\d+:\d+\n$")
        self.assertEqual(self.second("--in", "25h").returncode, 2)
        self.assertEqual(self.second("--cancel").returncode, 0)
        self.assertEqual(self.session.poweroff_calls(), [])

    def test_refused_armings_share_one_box(self):
        """Armed from the command line again and again while logind wants a password, each time stopped once
        the warning is up: the warning stays one box and the memory stays flat. Each warning used to stack a
        modal box of its own, some 600 KiB each, until the stack ran out."""
        ahead = later_today(3600)
        if ahead is None:
            self.skipTest("too close to midnight for a target an hour ahead")
        self.session.mock.AddMethod("org.freedesktop.login1.Manager", "CanPowerOff", "", "s", "ret = 'challenge'")
        boxes = lambda: self.session.find_windows("^Zorvat定时关机$")
        asked = lambda: len(self.session.mock.GetMethodCalls("CanPowerOff"))
        armings, warm_up = 40, 10
        most, resident = 0, {}
        for arming in range(armings):
            armed = self.second("--at", ahead, display=False)
            self.assertEqual(armed.returncode, 0, armed.stderr)
            harness.wait_for(lambda: asked() > arming, 10, f"CanPowerOff of arming {arming}")
            if arming == 0:
                harness.wait_for(boxes, 10, "the warning")
            else:
                time.sleep(0.05)  # for the answer to reach the window; one that comes after the stop is dropped
            most = max(most, len(boxes()))
            self.assertEqual(self.second("--cancel", display=False).returncode, 0)
            if arming + 1 in (warm_up, armings):
                resident[arming + 1] = memory(self.first)
        print(f"\n{armings} armings: at most {most} boxes; after {warm_up}: {resident[warm_up]}, "
              f"at the end: {resident[armings]}", file=sys.stderr)
        self.assertEqual(most, 1)
        self.assertEqual(len(boxes()), 1)
        # Under AddressSanitizer freed memory waits in its quarantine (up to 256 MB): growth would say nothing.
        if not os.environ.get("ZRV_SANITIZED"):
            growth = resident[armings]["VmRSS"] - resident[warm_up]["VmRSS"]
            self.assertLess(growth, 6 * 1024, f"grew by {growth} KiB over {armings - warm_up} armings")
        self.assertEqual(self.second("--status").stdout, "空闲\n")
        self.assertEqual(self.session.poweroff_calls(), [])

    def test_a_frozen_first_instance_does_not_hang_the_second(self):
        os.kill(self.first, signal.SIGSTOP)
        self.addCleanup(os.kill, self.first, signal.SIGCONT)
        for arguments in (["--status"], []):
            with self.subTest(arguments=arguments):
                result = self.second(*arguments, language="en_US.UTF-8")
                self.assertEqual(result.returncode, 4)
                self.assertIn("did not answer", result.stderr)


    def test_a_hand_over_given_up_on_is_not_carried_out_later(self):
        ahead = later_today(3600)
        if ahead is None:
            self.skipTest("too close to midnight for a target an hour ahead")
        # Stopped while the second start waits, and woken after it gave up: the request is still queued.
        os.kill(self.first, signal.SIGSTOP)
        try:
            result = self.second("--at", ahead, language="en_US.UTF-8")
        finally:
            os.kill(self.first, signal.SIGCONT)
        self.assertEqual(self.second("--status").stdout, "空闲\n", "armed after the second start gave up")
        self.assertEqual(result.returncode, 4)
        self.assertIn("did not answer within 5 seconds; nothing was changed", result.stderr)


# Owns the program's name on the session bus and serves nothing; libdbus answers every call with
# UnknownMethod. Says "ready" once it holds the name.
STRANGER = """
import dbus, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
assert bus.request_name("com.zorvat.zrv_shutdown", dbus.bus.NAME_FLAG_DO_NOT_QUEUE) == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER
print("ready", flush=True)
GLib.MainLoop().run()
"""


class NameHeldByAnotherProgram(unittest.TestCase):
    """Another program owns com.zorvat.zrv_shutdown without serving the interface: a start runs alone and
    says why, and --at, --cancel and --status say that another program holds the name."""

    def setUp(self):
        self.session = harness.Session(BINARY)
        self.addCleanup(self.session.close)
        self.env = dict(self.session.env, LC_ALL="en_US.UTF-8")
        stranger = subprocess.Popen(["/usr/bin/python3", "-c", STRANGER], stdout=subprocess.PIPE, text=True)
        self.addCleanup(stranger.stdout.close)
        self.addCleanup(stranger.wait)
        self.addCleanup(stranger.kill)
        self.assertEqual(stranger.stdout.readline(), "ready\n")

    def test_commands(self):
        for arguments in (["--status"], ["--cancel"], ["--at", "23:59"]):
            with self.subTest(arguments=arguments):
                result = run(arguments, self.env)
                self.assertEqual((result.returncode, result.stdout), (4, ""), result.stderr)
                self.assertIn("Another program holds the name com.zorvat.zrv_shutdown", result.stderr)
                self.assertIn("it is not zrv_shutdown", result.stderr)

    def test_a_start_runs_alone(self):
        app = subprocess.Popen([BINARY], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            harness.wait_for(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name", "v1.52"],
                env=self.env, capture_output=True, text=True).stdout.split(), 20, "the main window")
        finally:
            app.terminate()
            _, errors = app.communicate(timeout=10)
        self.assertEqual(errors.count("Another program holds the name com.zorvat.zrv_shutdown"), 1, errors)
        self.assertIn("running on its own", errors)


class FirstStart(unittest.TestCase):
    """The first start's options: --at arms at once, --dry-run never asks logind, --hide starts in the tray."""

    def setUp(self):
        self.session = harness.Session(BINARY)
        self.addCleanup(self.session.close)

    def start(self, *arguments):
        self.session.app = self.session.spawn_app([BINARY, *arguments], env=self.session.env)
        self.session.window = self.session.wait_for_window(lambda: subprocess.run(
            ["xdotool", "search", "--pid", str(self.session.app.pid), "--name", harness.WINDOW_TITLE],
            env=self.session.env, capture_output=True, text=True).stdout.split())[0]

    def target(self, seconds):
        target, epoch = harness.next_whole_second_target(seconds)
        if target.date() != datetime.date.today():
            self.skipTest("the target would fall after midnight")
        return target.strftime("%H:%M:%S"), epoch

    def test_at_powers_off_at_that_second(self):
        target, epoch = self.target(4)
        self.start("--at", target)
        harness.wait_for(self.session.poweroff_calls, 10, "the PowerOff call")
        (logged,) = self.session.poweroff_log_times()
        self.assertGreaterEqual(logged, epoch, "the request went out before the target second")
        self.assertLess(logged, epoch + 0.5)
        self.assertEqual([interactive for _, interactive in self.session.poweroff_calls()], [False])

    def test_a_refused_time_ends_the_first_start(self):
        result = run(["--at", "00:00"], dict(self.session.env, LC_ALL="en_US.UTF-8"))
        self.assertEqual(result.returncode, 2)
        self.assertTrue(result.stderr.strip())
        self.assertEqual(running_copies(), [])

    def test_dry_run_sends_no_poweroff(self):
        target, epoch = self.target(4)
        self.start("--dry-run", "--at", target)
        box = harness.wait_for(lambda: self.session.find_windows("^Zorvat定时关机$"), 10, "the trial run's box")
        self.assertGreaterEqual(time.time(), epoch)
        time.sleep(2)  # a real request would have come by now
        self.assertEqual(self.session.poweroff_calls(), [])
        self.assertEqual(self.session.notification_summaries(), ["关机提示：时间到"])
        self.assertEqual(len(box), 1)
        # Over, as if stopped: idle, and ready for the next one.
        self.assertEqual(run(["--status"], self.session.env).stdout, "空闲\n")
        again, _ = self.target(60)
        armed = run(["--at", again], self.session.env)
        self.assertEqual(armed.returncode, 0, armed.stderr)
        self.assertEqual(run(["--cancel"], self.session.env).returncode, 0)

    def test_without_a_session_bus_it_runs_alone(self):
        env = dict(self.session.env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus", LC_ALL="en_US.UTF-8")
        app = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            harness.wait_for(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name", "v1.52"],
                env=self.session.env, capture_output=True, text=True).stdout.split(), 20, "the main window")
        finally:
            app.terminate()
            _, errors = app.communicate(timeout=10)
        self.assertIn("Cannot reach the session bus", errors)

    def test_english_locale(self):
        self.session.env = dict(self.session.env, LC_ALL="en_US.UTF-8")
        self.session.app = self.session._spawn([BINARY], env=self.session.env)
        harness.wait_for(lambda: self.session.find_windows("^Zorvat Timed Shutdown v1.52$"), 20, "the English window")
        self.assertEqual(self.session.find_windows(harness.WINDOW_TITLE), [])
        self.assertEqual(run(["--status"], self.session.env).stdout, "Idle\n")

    def test_hide_starts_in_the_tray(self):
        watcher = self.session._spawn(["/usr/bin/python3", "-m", "dbusmock", "-t", os.path.join(
            os.path.dirname(__file__), "..", "tray", "status_notifier_watcher.py")])
        bus = harness.dbus.SessionBus()
        harness.wait_for(lambda: bus.name_has_owner("org.kde.StatusNotifierWatcher"), 10, "the panel")
        self.start("--hide")
        items = lambda: bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher").Get(
            "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
            dbus_interface="org.freedesktop.DBus.Properties")
        harness.wait_for(items, 10, "the tray icon")
        self.assertEqual(self.session.find_windows(harness.WINDOW_TITLE), [], "the window is shown")
        result = run([], self.session.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        harness.wait_for(lambda: self.session.find_windows(harness.WINDOW_TITLE), 10, "the window to come back")
        self.assertIsNone(watcher.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
