#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on an X server of its own: with-xvfb.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENTS...]
# Xvfb picks a free display itself and tells it (-displayfd), so that tests running side by side never race
# for one, as xvfb-run -a's guess from the lock files can. -noreset: an X server resets when its last client
# leaves and refuses connections meanwhile, so a program starting just as a polling xdotool disconnects
# would find no display.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb is missing: install xvfb (scripts/deps.sh test)" >&2; exit 1; }
server_args=(-screen 0 1024x768x24)
if [ "${1:-}" = -s ]; then
    read -ra server_args <<<"$2"
    shift 2
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/zrv-x.XXXXXX")
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -noreset "${server_args[@]}" 3>"$dir/display" >/dev/null 2>"$dir/log" &
xvfb=$!
if ! read -r -t 30 display <"$dir/display"; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
export DISPLAY=:$display
unset XAUTHORITY
"$@"
