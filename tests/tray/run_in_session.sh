#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one tray test in a desktop of its own: private system and session buses (so that nothing the test
# starts can reach the machine's real logind) and an X server (Xvfb).
set -euo pipefail

for tool in dbus-daemon Xvfb; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps.sh test" >&2; exit 1; }
done

export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER
exec "$(dirname "$0")/../support/private-system-bus.sh" "$(dirname "$0")/../support/with-xvfb.sh" "$@"
