#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test as an ordinary user, so that a folder without write permission really cannot be written to
# (root ignores folder permissions). Run as root, it switches to nobody when that user can reach the test
# program; otherwise it runs the test as it is, and the tests that need an ordinary user skip with a reason.
# Gives the test a private XDG_RUNTIME_DIR and HOME either way.
set -euo pipefail

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 0700 "$runtime"
as_user=()
if [ "$(id -u)" -eq 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$1"; then
    chown 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime"
"${as_user[@]}" "$@"
