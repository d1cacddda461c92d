#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the native Windows program with mingw-w64 in build-windows-package/ (a release build of its own,
# without the tests) and its installer, zrv_shutdown-VERSION-setup.exe, with NSIS.
# Extra arguments go to cmake: the maker's sites and the update key (see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows

build=build-windows-package
# Through ccache when it is there: a machine that built the program before compiles only what changed.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release \
    -DZRV_GUI=OFF \
    -DBUILD_TESTING=OFF \
    "${launcher[@]}" \
    "$@"
cmake --build "$build" --target zrv_shutdown_setup
echo "The installer: $(ls "$build"/zrv_shutdown-*-setup.exe)"
