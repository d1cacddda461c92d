#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the installer test in a wine prefix that has never seen the program: a copy of a booted one, so that
# each run starts clean without paying for a boot (5-10 s). The booted prefix is kept in the build folder
# and made on the first run.
# Usage: installer-test.sh DRIVER PROGRAM OLD_SETUP OLD_VERSION NEW_SETUP NEW_VERSION BOOTED_PREFIX
# WINE and WINESERVER set.
set -euo pipefail
driver=$1 program=$2 old_setup=$3 old_version=$4 new_setup=$5 new_version=$6 booted=$7
: "${WINE:?}" "${WINESERVER:?}"
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

# A prefix has a wine server of its own. Its output goes elsewhere: ctest waits for every process that
# holds a test's output, and the server and wine's services would outlive this script otherwise.
if [ ! -d "$booted" ]; then
    rm -rf "$booted.partial"
    mkdir -p "$booted.partial"
    WINEPREFIX=$booted.partial "$WINE" wineboot >/dev/null 2>&1 </dev/null
    WINEPREFIX=$booted.partial "$WINESERVER" -w # until the registry is on disk
    mv "$booted.partial" "$booted"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/zrv-installer.XXXXXX")
export WINEPREFIX=$dir/prefix
cleanup() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
cp -a "$booted" "$WINEPREFIX"
"$WINESERVER" -p >/dev/null 2>&1 </dev/null

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
"$WINE" "$driver" "$(windows_path "$program")" "$(windows_path "$old_setup")" "$old_version" \
    "$(windows_path "$new_setup")" "$new_version" </dev/null
