# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program, started on a target a few seconds ahead by typing into its window, asks the (mock)
logind to power off exactly once, non-interactively, at the target and not before."""

import sys
import time
import unittest

import harness

BINARY = sys.argv.pop(1)


class PowerOffAtTheTarget(unittest.TestCase):
    def setUp(self):
        self.session = harness.Session(BINARY)
        self.addCleanup(self.session.close)
        frozen = self._testMethodName == "test_system_bus_stalled_at_start"
        if frozen:
            self.session.freeze_system_bus()
        self.session.start_app(movable_clock=self._testMethodName in ("test_clock_jumped_past_the_target",
                                                                     "test_clock_moved_back_a_day"))
        if frozen:
            self.session.thaw_system_bus()

    def test_one_poweroff_at_the_target(self):
        target, target_epoch = harness.next_whole_second_target(5)
        self.session.start_countdown(target)
        time.sleep(max(0.0, target_epoch - time.time() - 1.0))
        self.assertEqual(self.session.poweroff_calls(), [], "powered off before the target")
        harness.wait_for(lambda: self.session.poweroff_calls(), 5, "the PowerOff call")
        time.sleep(2)  # a second request would come within the next ticks
        calls = self.session.poweroff_calls()
        self.assertEqual([interactive for _, interactive in calls], [False])
        (logged,) = self.session.poweroff_log_times()
        print(f"PowerOff {1000 * (logged - target_epoch):+.0f} ms from the target", file=sys.stderr)
        self.assertGreaterEqual(logged, target_epoch, "the request went out before the target second")
        self.assertLess(logged, target_epoch + harness.ON_TIME_SECONDS, "the request came late")
        self.assertEqual(self.session.notification_summaries(), ["关机提示：时间到"])

    def test_can_power_off_answering_late(self):
        # logind takes 12 s over the question asked at Start, longer than the program's time limit; the
        # request is not held up by it.
        self.session.answer_late(CanPowerOff=12000)
        target, target_epoch = harness.next_whole_second_target(4)
        self.session.start_countdown(target)
        harness.wait_for(lambda: self.session.poweroff_calls(), 8, "the PowerOff call")
        (logged,) = self.session.poweroff_log_times()
        print(f"PowerOff {1000 * (logged - target_epoch):+.0f} ms from the target", file=sys.stderr)
        self.assertGreaterEqual(logged, target_epoch, "the request went out before the target second")
        # Generous for a loaded machine; a request that waited for the answer would come 12 s late, or never.
        self.assertLess(logged, target_epoch + 1.0, "the request came more than a second after the target")

    def test_system_bus_stalled_at_start(self):
        # The window came up while the bus daemon was stopped (setUp); now that it answers again, the
        # countdown powers off as ever.
        target, target_epoch = harness.next_whole_second_target(4)
        self.session.start_countdown(target)
        harness.wait_for(lambda: self.session.poweroff_calls(), 8, "the PowerOff call")
        (logged,) = self.session.poweroff_log_times()
        self.assertGreaterEqual(logged, target_epoch, "the request went out before the target second")

    def test_stop_cancels_the_poweroff(self):
        target, target_epoch = harness.next_whole_second_target(4)
        self.session.start_countdown(target)
        time.sleep(1)
        self.session.click(464, 56)  # Stop
        time.sleep(max(0.0, target_epoch - time.time() + 2.0))
        self.assertEqual(self.session.poweroff_calls(), [])
        self.assertEqual(self.session.notification_summaries(), [])

    def test_clock_jumped_past_the_target(self):
        """As after a sleep across the target: the program asks instead of powering off at once."""
        target, target_epoch = harness.next_whole_second_target(6, margin=180)
        self.session.start_countdown(target)
        time.sleep(1)
        self.session.move_clock(120)
        dialog = harness.wait_for(lambda: self.session.find_windows("^提示$"), 5, "the question")[0]
        time.sleep(2)
        self.assertEqual(self.session.poweroff_calls(), [], "powered off without asking")
        # Escape answers "取消": back to idle, and the target (long gone) never powers off.
        self.session.xdotool("mousemove", "--window", dialog, "60", "30", "click", "1")
        self.session.xdotool("key", "Escape")
        harness.wait_for(lambda: not self.session.find_windows("^提示$"), 5, "the question to close")
        time.sleep(max(0.0, target_epoch - time.time() + 2.0))
        self.assertEqual(self.session.poweroff_calls(), [])

    def test_clock_moved_back_a_day(self):
        """The date set back a day while counting: the program stops and says so, and neither the old target
        nor the same time tomorrow powers off."""
        target, target_epoch = harness.next_whole_second_target(5)
        self.session.start_countdown(target)
        time.sleep(1)
        self.session.move_clock(-86400 - 2)
        harness.wait_for(lambda: self.session.find_windows("^提示$"), 5, "the notice that the countdown stopped")
        time.sleep(max(0.0, target_epoch - time.time() + 2.0))
        self.assertEqual(self.session.poweroff_calls(), [], "powered off after the clock went back")


if __name__ == "__main__":
    unittest.main(verbosity=2)
