# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures the Windows program under wine on an X server of its own: the exe's size, the time from start to
its window shown (as the X server sees the window mapped with its caption), and, in --dry-run, how far from
the target second the request comes (the dry-run backend writes down the moment of each request). Run
through scripts/benchmark.sh (benchmark_windows.py PROGRAM WINEPREFIX)."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import next_whole_second_target  # noqa: E402  (the same targets as the Linux figures)

RUNS = 5
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
CAPTION = r"^Zorvat.* v1\.52$"  # ASCII only: the wine environment names a locale xdotool may not have


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def window_shown(env):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", CAPTION], env=env,
                          capture_output=True, text=True).stdout.split()


def run_program(program, env, *arguments):
    return subprocess.Popen([WINE, program, *arguments], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def end(process, env):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    # The next start must find no instance holding the program's name.
    deadline = time.monotonic() + 10
    while window_shown(env) and time.monotonic() < deadline:
        time.sleep(0.05)


def wait(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.01)
    raise SystemExit(f"timed out waiting for {what}")


def main(program, prefix):
    work = tempfile.mkdtemp(prefix="zrv-win-bench-")
    try:
        env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="zh_CN.UTF-8")
        if os.path.isdir(prefix):  # a prefix booted before saves the first start 5-10 s of wine's own set-up
            shutil.copytree(prefix, env["WINEPREFIX"], symlinks=True)
        # A server kept running and the prefix's services up, so that every start is a start of the program.
        subprocess.run([WINESERVER, "-p"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINE, "wineboot"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        startup = []
        for _ in range(RUNS):
            started = time.monotonic()
            process = run_program(program, env)
            wait(lambda: window_shown(env), 30, "the window")
            startup.append(1000 * (time.monotonic() - started))
            end(process, env)

        offsets = []
        record = os.path.join(work, "requests")
        for _ in range(RUNS):
            if os.path.exists(record):
                os.unlink(record)
            target, epoch = next_whole_second_target(4)
            process = run_program(program, dict(env, ZRV_DRY_RUN_RECORD=windows_path(record)),
                                  "--dry-run", "--at", target.strftime("%H:%M:%S"))
            wait(lambda: os.path.exists(record) and open(record).read().strip(), 20, "the dry-run request")
            # The record is on the local wall clock's scale; the target's epoch time on the same scale.
            local_target_ms = 1000 * (epoch + time.localtime(epoch).tm_gmtoff)
            offsets.append(int(open(record).read().split()[0]) - local_target_ms)
            end(process, env)
        subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"{'Windows program under wine':<46}{'median':>10}{'min':>10}{'max':>10}   runs")
    print(f"{'exe size (KiB)':<46}{os.path.getsize(program) / 1024:>10.0f}{'':>10}{'':>10}   1")
    for name, values in (("start to window shown (ms)", startup),
                         ("dry-run request offset from the target (ms)", offsets)):
        print(f"{name:<46}{statistics.median(values):>10.1f}{min(values):>10.1f}{max(values):>10.1f}   {len(values)}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
