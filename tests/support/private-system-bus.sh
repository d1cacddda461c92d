#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a private dbus-daemon standing in for the system bus (and a private session bus),
# so that nothing a test does can reach the machine's real power services.
# Usage: private-system-bus.sh COMMAND [ARGS...]
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/zrv-bus.XXXXXX")
chmod 700 "$dir"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

# Starts a dbus-daemon listening in $dir/NAME and sets the variable NAME_address to its address.
start_bus() {
    local name=$1
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/$name" --print-address=3 \
        3>"$dir/$name.address" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        [ -s "$dir/$name.address" ] && break
        sleep 0.05
    done
    [ -s "$dir/$name.address" ] || { echo "dbus-daemon did not start" >&2; exit 1; }
    printf -v "${name}_address" '%s' "$(head -n 1 "$dir/$name.address")"
}

start_bus system_bus
start_bus session_bus
export DBUS_SYSTEM_BUS_ADDRESS="$system_bus_address"
export DBUS_SESSION_BUS_ADDRESS="$session_bus_address"
# The tests compare the system bus address with this one and refuse to run on any other bus.
export ZRV_PRIVATE_SYSTEM_BUS="$system_bus_address"
export XDG_RUNTIME_DIR="$dir"
"$@"
