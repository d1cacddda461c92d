# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program, armed five minutes ahead, warns a minute before the target through a real
notification server, with "推迟10分钟" and "取消关机"; "取消关机" stops it, and the target then passes without
a power-off. Without a notification server, the minimized window comes back instead (under a window
manager, which is what minimizes it). The wall clock is moved forward (libfaketime) instead of waiting."""

import datetime
import shutil
import sys
import time
import unittest

import dbus

import harness

BINARY = sys.argv.pop(1)
# The name the package installs the launcher and the icons under.
APP_ID = "com.zorvat.zrv_shutdown"


def idle_locks():
    manager = dbus.Interface(dbus.SystemBus().get_object(harness.LOGIND, harness.LOGIND_PATH),
                             "org.freedesktop.login1.Manager")
    return [lock for lock in manager.ListInhibitors() if lock[0] == "idle" and lock[1] == "Zorvat定时关机"]


class LastMinuteWarning(unittest.TestCase):
    def setUp(self):
        now = datetime.datetime.now()
        midnight = (now + datetime.timedelta(days=1)).replace(hour=0, minute=0, second=0, microsecond=0)
        if midnight - now < datetime.timedelta(minutes=9):
            self.skipTest("too close to midnight for a target minutes ahead")

    def start(self, **session_options):
        self.session = harness.Session(BINARY, **session_options)
        self.addCleanup(self.session.close)

    def notifications(self):
        return [arguments for _, arguments in self.session.notifications.GetMethodCalls("Notify")]

    def test_warned_a_minute_before_and_cancelled_from_the_notification(self):
        self.start(notification_capabilities="body actions persistence")
        self.session.start_app(movable_clock=True)
        target, target_epoch = harness.next_whole_second_target(300)
        self.session.start_countdown(target)
        harness.wait_for(lambda: len(idle_locks()) == 1, 10, "the idle lock")
        time.sleep(1)
        self.assertEqual(self.notifications(), [], "warned too early")
        # To 50 s before the target: the last-minute warning falls due at the next tick.
        self.session.move_clock(int(target_epoch - time.time()) - 50)
        warning = harness.wait_for(self.notifications, 10, "the last-minute warning")[-1]
        self.assertEqual(len(self.notifications()), 1, "the five-minute warning came although armed after it")
        self.assertEqual(str(warning[3]), "Zorvat定时关机")
        self.assertIn(target.strftime("%H:%M:%S"), str(warning[4]))
        self.assertEqual([str(action) for action in warning[5]], ["postpone", "推迟10分钟", "cancel", "取消关机"])
        self.assertEqual(int(warning[6]["urgency"]), 2)
        self.assertEqual(str(warning[2]), APP_ID)
        self.assertEqual(str(warning[6]["desktop-entry"]), APP_ID)

        # "取消关机", pressed as a user would on the server's notification (numbered from 1).
        self.session.notifications.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                                              [dbus.UInt32(1), "cancel"])
        harness.wait_for(lambda: self.session.notifications.GetMethodCalls("CloseNotification"), 5,
                         "the warning to be closed")
        harness.wait_for(lambda: not idle_locks(), 5, "the idle lock to go")
        # The target passes: no power-off, and no "time is up" notice.
        self.session.move_clock(int(target_epoch - time.time()) + 5)
        time.sleep(3)
        self.assertEqual(self.session.poweroff_calls(), [])
        self.assertEqual(len(self.notifications()), 1)


    def test_the_notice_at_the_target_names_the_installed_icon_and_launcher(self):
        # In earnest (the mock logind is asked to power off) and as a trial run.
        for arguments in ((), ("--dry-run",)):
            with self.subTest(arguments=arguments):
                # The one before must have let go of its name, or this one would hand over to it.
                harness.wait_for(lambda: not dbus.SessionBus().name_has_owner(APP_ID), 10,
                                 "the last run to end")
                session = harness.Session(BINARY)
                try:
                    # Armed from the command line: no typing that a busy machine could make late.
                    target, _ = harness.next_whole_second_target(5)
                    session.start_app(arguments=(*arguments, "--at", target.strftime("%H:%M:%S")))
                    (notice,) = harness.wait_for(
                        lambda: [call for _, call in session.notifications.GetMethodCalls("Notify")],
                        15, "the notice at the target")
                finally:
                    session.close()
                self.assertEqual(str(notice[3]), "关机提示：时间到")
                self.assertEqual(str(notice[2]), APP_ID)
                self.assertEqual(str(notice[6]["desktop-entry"]), APP_ID)

    def test_without_a_notification_server_the_window_comes_back(self):
        if not shutil.which("openbox"):
            self.fail("openbox is not installed (scripts/deps.sh test installs it)")
        self.start(notification_server=False)
        self.session._spawn(["openbox"], env=self.session.env)
        time.sleep(1)
        self.session.start_app(movable_clock=True)
        target, target_epoch = harness.next_whole_second_target(420)
        self.session.start_countdown(target)
        time.sleep(1)
        self.session.xdotool("windowminimize", self.session.window)
        harness.wait_for(lambda: not self.session.find_windows(harness.WINDOW_TITLE), 5, "the window to go")
        # Five minutes before is no reason to come back; the last minute is.
        self.session.move_clock(int(target_epoch - time.time()) - 270)
        time.sleep(2)
        self.assertEqual(self.session.find_windows(harness.WINDOW_TITLE), [], "came back too early")
        self.session.move_clock(int(target_epoch - time.time()) - 50)
        harness.wait_for(lambda: self.session.find_windows(harness.WINDOW_TITLE), 10, "the window to come back")
        self.assertEqual(self.session.poweroff_calls(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
