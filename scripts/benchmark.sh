#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and measures it under Xvfb with a mock logind on a private bus (about two minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake --preset default >/dev/null
cmake --build --preset default --target zrv_shutdown notice_stall_benchmark
# The yardstick for the start-up: a bare Qt window, built like the program (no debug, same Qt).
mkdir -p build/benchmark
# shellcheck disable=SC2046 # pkg-config's flags are meant to split
g++ -std=c++20 -O2 -fPIC -o build/benchmark/bare_window scripts/bare_window/bare_window.cpp \
    $(pkg-config --cflags --libs Qt6Widgets)
exec tests/support/private-system-bus.sh /usr/bin/python3 scripts/benchmark.py build/app/zrv_shutdown \
    build/tests/web/notice_stall_benchmark build/benchmark/bare_window
