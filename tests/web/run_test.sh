#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Qt test program with a private runtime directory: run_test.sh offscreen|xcb PROGRAM [ARGUMENTS...]
# On xcb the program gets a private X display of its own.
set -euo pipefail
platform=$1
shift
runtime=$(mktemp -d)
chmod 0700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
export QT_QPA_PLATFORM=$platform
# The page launcher Qt picks depends on these; the tests set PATH themselves.
unset BROWSER DEFAULT_BROWSER XDG_CURRENT_DESKTOP KDE_FULL_SESSION DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID
case $platform in
offscreen) "$@" ;;
xcb)
    "$(dirname "$0")/../support/with-xvfb.sh" "$@"
    ;;
*) echo "unknown platform $platform" >&2; exit 2 ;;
esac
