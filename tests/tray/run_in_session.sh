#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one tray test in a desktop of its own: an X server (Xvfb), a session bus, and a private "system"
# bus, so that nothing the test starts can reach the machine's real logind. The test finds that bus's
# address in DBUS_SYSTEM_BUS_ADDRESS and, to check it against, in ZRV_TEST_SYSTEM_BUS.
set -euo pipefail

for tool in dbus-daemon dbus-run-session xvfb-run xauth; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh test" >&2; exit 1; }
done

work=$(mktemp -d)
system_bus_pid=""
cleanup() {
    if [ -n "$system_bus_pid" ] && kill -0 "$system_bus_pid" 2>/dev/null; then
        kill "$system_bus_pid"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

dbus-daemon --session --nofork --print-address=1 --address="unix:path=$work/system_bus" \
    >"$work/system_bus.address" 2>/dev/null &
system_bus_pid=$!
for _ in $(seq 100); do
    [ -s "$work/system_bus.address" ] && break
    sleep 0.05
done
address=$(head -n 1 "$work/system_bus.address")
[ -n "$address" ] || { echo "the private system bus did not start" >&2; exit 1; }
export DBUS_SYSTEM_BUS_ADDRESS="$address" ZRV_TEST_SYSTEM_BUS="$address"

export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER
dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" "$@"
