#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the fuzz targets (the appcast reader and the HTML sanitizer) at length: SECONDS each, 600 unless given.
# The test run gives them 15 s each; this is for a change to the parsers, or a quiet evening.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake --preset default -DBUILD_TESTING=ON >/dev/null
cmake --build --preset default
ZRV_FUZZ_SECONDS=${1:-600} ctest --preset default -R '_fuzz$' --timeout $((${1:-600} + 600))
