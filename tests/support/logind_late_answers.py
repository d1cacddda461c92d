# SPDX-License-Identifier: GPL-3.0-or-later
"""A python3-dbusmock template laid over the logind mock (AddTemplate) that makes CanPowerOff and PowerOff
answer late, or never, while the mock goes on answering every other call at once: a logind busy with one
caller's question is not a frozen bus.

Parameters (milliseconds): CanPowerOffDelayMs, PowerOffDelayMs; -1 never answers. Both 0 by default."""

import dbus
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"


def load(mock, parameters):
    mock.zrv_delays = {name: int(parameters.get(f"{name}DelayMs", 0)) for name in ("CanPowerOff", "PowerOff")}


def answer_later(delay_ms, reply, *values):
    if delay_ms < 0:
        return  # never: the caller's own time limit ends the call
    # The reply leaves from the main loop, so that the calls that come meanwhile are answered first.
    GLib.timeout_add(delay_ms, lambda: reply(*values) and False)


@dbus.service.method(MANAGER, in_signature="", out_signature="s", async_callbacks=("reply", "error"))
def CanPowerOff(self, reply, error):
    answer_later(self.zrv_delays["CanPowerOff"], reply, "yes")


@dbus.service.method(MANAGER, in_signature="b", out_signature="", async_callbacks=("reply", "error"))
def PowerOff(self, interactive, reply, error):
    answer_later(self.zrv_delays["PowerOff"], reply)
