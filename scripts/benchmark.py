# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures the real program under Xvfb with a mock logind: start-up time, memory, CPU while counting and
how close to the target second the power-off request goes out (also while logind takes 12 s to answer
CanPowerOff); the real notice panel (offscreen): the longest window-thread stall while it loads and shows each
hostile page; the warnings and the last-minute check (offscreen): the longest window-thread stall while they
read each hostile D-Bus answer; start-up and memory against a bare Qt window, and the cost of being armed,
visible and in the tray. Run through scripts/benchmark.sh (benchmark.py PROGRAM NOTICE_STALL_PROGRAM
BARE_QT_WINDOW SAME_WIDGETS_WINDOW HOSTILE_ANSWER_PROGRAM)."""

import ctypes
import os
import select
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


def probe_stalls(program):
    """Longest window-thread stall (ms) of each case of a stall probe (hostile notice pages, hostile D-Bus
    answers) over its runs."""
    with tempfile.TemporaryDirectory(prefix="zrv-bench-") as runtime:
        os.chmod(runtime, 0o700)
        output = subprocess.run([program, str(RUNS)], check=True, capture_output=True, text=True,
                                env=dict(os.environ, XDG_RUNTIME_DIR=runtime)).stdout
    stalls = {}
    for line in output.splitlines():
        name, milliseconds = line.rsplit("\t", 1)
        stalls.setdefault(name, []).append(float(milliseconds))
    return stalls


def poweroff_offset(session):
    """Arms the started program a few seconds ahead: the PowerOff call's offset from the target (ms)."""
    target, target_epoch = harness.next_whole_second_target(5)
    session.start_countdown(target)
    harness.wait_for(lambda: session.poweroff_log_times(), 15, "the PowerOff call")
    return 1000 * (session.poweroff_log_times()[0] - target_epoch)


def slow_can_power_off_offsets(binary):
    """The PowerOff offsets while logind takes 12 s to answer the CanPowerOff that Start asks."""
    offsets = []
    for _ in range(RUNS):
        session = harness.Session(binary)
        try:
            session.answer_late(CanPowerOff=12000)
            session.start_app()
            offsets.append(poweroff_offset(session))
        finally:
            session.close()
    return offsets


def main(binary, stall_program, answer_stall_program):
    startup, memory, offsets = [], [], []
    for _ in range(RUNS):
        session = harness.Session(binary)
        try:
            startup.append(session.start_app())
            time.sleep(1)
            memory.append(resident_kib(session.app_pid()))
            offsets.append(poweroff_offset(session))
        finally:
            session.close()
    slow_offsets = slow_can_power_off_offsets(binary)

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

    stalls = probe_stalls(stall_program)
    worst = max(stalls, key=lambda name: max(stalls[name]))
    answer_stalls = probe_stalls(answer_stall_program)
    worst_answer = max(answer_stalls, key=lambda name: max(answer_stalls[name]))

    rows = [
        ("exec to window shown (ms)", [1000 * s for s in startup]),
        ("resident memory after start (MiB)", [k / 1024 for k in memory]),
        ("PowerOff offset from the target second (ms)", offsets),
        ("  with CanPowerOff answering after 12 s (ms)", slow_offsets),
        ("longest stall, worst notice page (ms)", stalls[worst]),
        ("longest stall, worst hostile D-Bus answer (ms)", answer_stalls[worst_answer]),
    ]
    print(f"{'measure':<46}{'median':>10}{'min':>10}{'max':>10}   runs")
    for name, values in rows:
        print(f"{name:<46}{statistics.median(values):>10.1f}{min(values):>10.1f}{max(values):>10.1f}   {len(values)}")
    print(f"{'CPU time over 30 s while counting (ms)':<46}{1000 * cpu:>10.1f}{'':>10}{'':>10}   1")
    print(f"  (worst notice page: {worst}; worst D-Bus answer: {worst_answer};")
    print("   the 10 ms watchdog never reads less than 10)")


# --- Start-up against a bare Qt window ---------------------------------------------------------------------

STARTUP_RUNS = 9
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class MapWatcher:
    """Sees, on the X server itself, the moment a client maps a top-level window (MapNotify on the root), so
    that no polling adds its period to the start-up."""

    def __init__(self, display):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        for name in ("XFlush", "XPending", "XConnectionNumber", "XCloseDisplay"):
            getattr(self.xlib, name).argtypes = [ctypes.c_void_p]
        self.xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")
        root = self.xlib.XDefaultRootWindow(self.display)
        self.xlib.XSelectInput(self.display, root, SUBSTRUCTURE_NOTIFY_MASK)
        self.xlib.XFlush(self.display)
        self.event = ctypes.create_string_buffer(192)  # sizeof(XEvent) on x86-64

    def wait_for_map(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            while self.xlib.XPending(self.display):
                self.xlib.XNextEvent(self.display, self.event)
                kind = int.from_bytes(self.event.raw[0:4], "little")
                override_redirect = int.from_bytes(self.event.raw[48:52], "little")  # XMapEvent
                if kind == MAP_NOTIFY and not override_redirect:
                    return time.monotonic()
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("no window was mapped")
            select.select([self.xlib.XConnectionNumber(self.display)], [], [], remaining)

    def close(self):
        self.xlib.XCloseDisplay(self.display)


def start_and_time(binary):
    """Seconds from exec to the first window mapped, and the resident memory a second later (KiB)."""
    session = harness.Session(binary)
    watcher = MapWatcher(session.display)
    try:
        started = time.monotonic()
        process = session._spawn([binary], env=session.env)
        mapped = watcher.wait_for_map(20)
        time.sleep(1)
        return mapped - started, resident_kib(process.pid)
    finally:
        watcher.close()
        session.close()


def section_startup_against_bare_window(binary, bare_binary, same_widgets_binary):
    names = ("bare Qt window", "same widgets", "program")
    paths = dict(zip(names, (bare_binary, same_widgets_binary, binary)))
    times = {name: [] for name in names}
    memory = {name: [] for name in names}
    for _ in range(STARTUP_RUNS):  # interleaved, so that a slow phase of the machine hits all alike
        for name in names:
            seconds, kib = start_and_time(paths[name])
            times[name].append(1000 * seconds)
            memory[name].append(kib / 1024)
    print()
    print(f"Start-up, exec to window mapped (X server's MapNotify), {STARTUP_RUNS} interleaved runs each")
    print("(same widgets: a plain Qt window with the main window's widgets and texts, nothing else)")
    print(f"{'measure':<50}{'median':>10}{'min':>10}{'max':>10}")
    for name in names:
        for label, values, unit in (("exec to window mapped", times, "ms"),
                                    ("resident memory 1 s later", memory, "MiB")):
            row = values[name]
            print(f"{f'{name}: {label} ({unit})':<50}"
                  f"{statistics.median(row):>10.1f}{min(row):>10.1f}{max(row):>10.1f}")
    for name in names[1:]:
        ratio = statistics.median(times[name]) / statistics.median(times["bare Qt window"])
        print(f"{f'ratio of the medians, {name} / bare window':<50}{ratio:>10.2f}")
    ratio = statistics.median(times["program"]) / statistics.median(times["same widgets"])
    print(f"{'ratio of the medians, program / same widgets':<50}{ratio:>10.2f}")


# --- The cost of being armed --------------------------------------------------------------------------------

ARMED_SECONDS = int(os.environ.get("ZRV_BENCHMARK_ARMED_SECONDS", "60"))


def thread_totals(pid):
    """CPU time (ns) and voluntary context switches of each thread of the process, by thread id."""
    totals = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as schedstat:
                cpu_ns = int(schedstat.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                switches = next(int(line.split()[1]) for line in status
                                if line.startswith("voluntary_ctxt_switches:"))
        except (FileNotFoundError, ProcessLookupError):
            continue  # the thread ended meanwhile
        totals[tid] = (cpu_ns, switches)
    return totals


def armed_cost(pid, seconds):
    """CPU milliseconds and voluntary context switches per minute, all threads, and the number of threads."""
    before = thread_totals(pid)
    time.sleep(seconds)
    after = thread_totals(pid)
    cpu_ns = sum(cpu - before.get(tid, (0, 0))[0] for tid, (cpu, _) in after.items())
    switches = sum(count - before.get(tid, (0, 0))[1] for tid, (_, count) in after.items())
    per_minute = 60 / seconds
    return cpu_ns / 1e6 * per_minute, switches * per_minute, len(after)


def measure_armed(binary, in_tray):
    session = harness.Session(binary)
    try:
        if in_tray:
            # A window manager and an XEmbed tray, so that the window can go to the tray as a user sends it.
            session._spawn(["openbox"], env=session.env)
            session._spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                            "120", "--heighttype", "pixel", "--height", "32"], env=session.env)
            time.sleep(1)
        session.start_app()
        target, _ = harness.next_whole_second_target(ARMED_SECONDS + 120)
        session.start_countdown(target)
        if in_tray:
            session.xdotool("windowminimize", session.window)
            harness.wait_for(lambda: not session.find_windows(harness.WINDOW_TITLE), 10,
                             "the window in the tray")
        time.sleep(2)
        return armed_cost(session.app_pid(), ARMED_SECONDS)
    finally:
        session.close()


def section_armed_cost(binary):
    print()
    print(f"Armed (counting down), per minute, all threads; measured over {ARMED_SECONDS} s")
    print(f"{'where':<30}{'CPU (ms)':>12}{'voluntary switches':>20}{'threads':>10}")
    for where, in_tray in (("visible window", False), ("in the tray", True)):
        cpu, switches, threads = measure_armed(binary, in_tray)
        print(f"{where:<30}{cpu:>12.1f}{switches:>20.0f}{threads:>10}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[5])
    section_startup_against_bare_window(sys.argv[1], sys.argv[3], sys.argv[4])
    section_armed_cost(sys.argv[1])
