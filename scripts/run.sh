#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Checked before a minute of building, which would end in Qt's abort without a screen to show the window.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "zrv_shutdown needs a graphical session (X11 or Wayland), and neither DISPLAY nor WAYLAND_DISPLAY" \
        "is set. Run this from a terminal on the desktop, or over ssh -X." >&2
    exit 1
fi
scripts/deps.sh run
# A build folder of its own: the tests' build (build/) has other settings, such as warnings as errors.
cmake --preset run >/dev/null
cmake --build --preset run
exec build-run/app/zrv_shutdown "$@"
