#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the parts without Qt and the native Windows program for Windows with mingw-w64 (build), or runs
# their tests under wine (test).
# Usage: run-windows-tests.sh build|test SOURCE_DIR BUILD_DIR [GENERATOR]
# Exits with 77 (a skip for ctest) only when the cross compiler or wine is not installed.
set -euo pipefail
step=$1
source_dir=$2
build_dir=$3
generator=${4:-}

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIPPED: the Windows build needs the Debian packages ${missing[*]}, which are not installed" \
        "(scripts/deps.sh test installs them)."
    exit 77
fi

if [ "$step" = build ]; then
    configure=(cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake"
        -DZRV_GUI=OFF -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    # The generator of a build folder cannot change; one made by hand keeps its own.
    if [ -n "$generator" ] && [ ! -e "$build_dir/CMakeCache.txt" ]; then
        configure+=(-G "$generator")
    fi
    # Niced: it runs beside tests that wait on their moment, and those come first.
    nice -n 10 "${configure[@]}"
    exec nice -n 10 cmake --build "$build_dir"
fi
# On an X server of its own: the Windows window test shows the program's window there, and wine's services,
# which the first test's fixture starts, must know the display from the start.
"$source_dir/tests/support/with-xvfb.sh" ctest --test-dir "$build_dir" --output-on-failure --no-tests=error
