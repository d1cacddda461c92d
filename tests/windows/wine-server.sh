#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Keeps one wine server, with wine's background services, running for all the Windows tests (start), and
# ends them (stop). Needs WINEPREFIX, WINE (the loader) and WINESERVER.
# ctest waits until every process holding a test's output has ended. A wine server and the services that
# the first wine program starts (winedevice.exe and others, which live as long as the server) would
# inherit that test's output and keep it waiting, so they are all started here with their output
# elsewhere: the server kept running, and the prefix booted, which starts the services.
set -eu
server=${WINESERVER:?}
case "$1" in
start)
    mkdir -p "${WINEPREFIX:?}"
    "$server" -p >/dev/null 2>&1 </dev/null
    WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "${WINE:?}" wineboot >/dev/null 2>&1 </dev/null
    ;;
stop)
    # Fails if the server is gone already: then the tests did not run on the one kept for them.
    "$server" -k
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
