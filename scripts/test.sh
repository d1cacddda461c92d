#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program and its tests, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
# The updater refuses to run as root, so its tests switch to the user nobody, who must be able to reach the
# build tree: a checkout inside a private folder (as mktemp -d makes them) is opened for search, not reading,
# and only the folders on the way that nobody could not pass.
nobody_can_search() { setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$1"; }
if [ "$(id -u)" -eq 0 ] && ! nobody_can_search "$PWD"; then
    # From the top down, so that each folder is tested with the ones above it already passable.
    dir=
    IFS=/ read -ra parts <<<"${PWD#/}"
    for part in "${parts[@]}"; do
        dir=$dir/$part
        if ! nobody_can_search "$dir"; then
            chmod o+x "$dir"
            echo "Let others search $dir, for the tests that run as nobody"
        fi
    done
fi
# Compiled through ccache: a fresh clone on a machine that has built the project before compiles only what
# changed. CMake takes the launcher from the environment for the nested builds too (Windows, fuzz targets).
# Paths are hashed relative to the checkout, so that another clone's objects count.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# Qt's test library defines the test's source and build folders for QFINDTESTDATA, absolute paths that would
# make every test's object differ between clones; no test here looks for its data that way.
export CCACHE_IGNOREOPTIONS='-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*'
cmake --preset default -DBUILD_TESTING=ON -DZRV_WERROR=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build --preset default
ctest --preset default
