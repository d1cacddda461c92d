# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures the real program under Xvfb with a mock logind: start-up time, memory, CPU while counting and
how close to the target second the power-off request goes out; and the real notice panel (offscreen): the
longest window-thread stall while it loads and shows each hostile page. Run through scripts/benchmark.sh."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402

RUNS = 5
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def notice_stalls(program):
    """Longest window-thread stall (ms) of each hostile notice page over its runs."""
    with tempfile.TemporaryDirectory(prefix="zrv-bench-") as runtime:
        os.chmod(runtime, 0o700)
        output = subprocess.run([program, str(RUNS)], check=True, capture_output=True, text=True,
                                env=dict(os.environ, XDG_RUNTIME_DIR=runtime)).stdout
    stalls = {}
    for line in output.splitlines():
        name, milliseconds = line.rsplit("\t", 1)
        stalls.setdefault(name, []).append(float(milliseconds))
    return stalls


def main(binary, stall_program):
    startup, memory, offsets = [], [], []
    for _ in range(RUNS):
        session = harness.Session(binary)
        try:
            startup.append(session.start_app())
            time.sleep(1)
            memory.append(resident_kib(session.app_pid()))
            target, target_epoch = harness.next_whole_second_target(5)
            session.start_countdown(target)
            harness.wait_for(lambda: session.poweroff_log_times(), 15, "the PowerOff call")
            offsets.append(1000 * (session.poweroff_log_times()[0] - target_epoch))
        finally:
            session.close()

    session = harness.Session(binary)
    try:
        session.start_app()
        target, _ = harness.next_whole_second_target(60)
        session.start_countdown(target)
        time.sleep(1)
        before = cpu_seconds(session.app_pid())
        time.sleep(30)
        cpu = cpu_seconds(session.app_pid()) - before
    finally:
        session.close()

    stalls = notice_stalls(stall_program)
    worst = max(stalls, key=lambda name: max(stalls[name]))

    rows = [
        ("exec to window shown (ms)", [1000 * s for s in startup]),
        ("resident memory after start (MiB)", [k / 1024 for k in memory]),
        ("PowerOff offset from the target second (ms)", offsets),
        ("longest stall, worst notice page (ms)", stalls[worst]),
    ]
    print(f"{'measure':<46}{'median':>10}{'min':>10}{'max':>10}   runs")
    for name, values in rows:
        print(f"{name:<46}{statistics.median(values):>10.1f}{min(values):>10.1f}{max(values):>10.1f}   {len(values)}")
    print(f"{'CPU time over 30 s while counting (ms)':<46}{1000 * cpu:>10.1f}{'':>10}{'':>10}   1")
    print(f"  (worst notice page: {worst}; the 10 ms watchdog never reads less than 10)")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
