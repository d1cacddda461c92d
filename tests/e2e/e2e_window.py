# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program's window as a keyboard user and a watcher of the bar see it: Enter on the focused
开 始 starts the countdown, and a target less than a second ahead leaves the bar still."""

import subprocess
import sys
import time
import unittest

import harness

BINARY = sys.argv.pop(1)
BAR = (32, 88, 281, 17)  # the bar's place in the window: x, y, width, height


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


if __name__ == "__main__":
    unittest.main(verbosity=2)
