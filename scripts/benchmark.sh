#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and measures it under Xvfb with a mock logind on a private bus, then the Windows program
# under wine (about six minutes in all).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake --preset default >/dev/null
cmake --build --preset default --target zrv_shutdown notice_stall_benchmark hostile_answer_benchmark
# The yardstick for the start-up: a bare Qt window, built like the program (no debug, same Qt).
mkdir -p build/benchmark
# And a plain Qt window with the same widgets and texts, to tell what text itself costs Qt at start-up.
for yardstick in bare_window same_widgets; do
    # shellcheck disable=SC2046 # pkg-config's flags are meant to split
    g++ -std=c++20 -O2 -fPIC -o "build/benchmark/$yardstick" "scripts/bare_window/$yardstick.cpp" \
        $(pkg-config --cflags --libs Qt6Widgets)
done
tests/support/private-system-bus.sh /usr/bin/python3 scripts/benchmark.py build/app/zrv_shutdown \
    build/tests/web/notice_stall_benchmark build/benchmark/bare_window build/benchmark/same_widgets \
    build/tests/notify/hostile_answer_benchmark
# The Windows program under wine, from the Windows build the tests make (configured here if they have not).
[ -e build/windows/CMakeCache.txt ] || cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DZRV_GUI=OFF -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/windows --target zrv_shutdown
exec tests/support/with-xvfb.sh /usr/bin/python3 scripts/benchmark_windows.py build/windows/win/zrv_shutdown.exe \
    build/windows/wine-prefix
