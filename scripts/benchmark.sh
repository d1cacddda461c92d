#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and measures it under Xvfb with a mock logind on a private bus (about two minutes).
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
exec tests/support/private-system-bus.sh /usr/bin/python3 scripts/benchmark.py build/app/zrv_shutdown \
    build/tests/web/notice_stall_benchmark build/benchmark/bare_window build/benchmark/same_widgets \
    build/tests/notify/hostile_answer_benchmark
