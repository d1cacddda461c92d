#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program and its tests, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
# The updater refuses to run as root, so its tests switch to the user nobody, who must be able to reach the
# build tree: a checkout inside a private folder (as mktemp -d makes them) is opened for search, not reading.
if [ "$(id -u)" -eq 0 ] && ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$PWD"; then
    dir=$PWD
    while [ "$dir" != / ]; do
        chmod o+x "$dir"
        dir=$(dirname "$dir")
    done
    echo "Let others search the folders down to $PWD, for the tests that run as nobody"
fi
cmake --preset default -DBUILD_TESTING=ON -DZRV_WERROR=ON >/dev/null
cmake --build --preset default
ctest --preset default
