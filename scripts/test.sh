#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program and its tests, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake --preset default -DBUILD_TESTING=ON -DZRV_WERROR=ON >/dev/null
cmake --build --preset default
ctest --preset default
