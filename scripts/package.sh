#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from scratch in build-package/: a release build of its own with Debian's
# hardening flags and without the update check (apt updates a packaged program), then cpack.
# Extra arguments go to cmake, for example -DZRV_HOME_URL=https://www.example.org.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package

build=build-package
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# Given on the command line rather than through the environment, which cmake reads only on the first
# configure. The preprocessor flags (_FORTIFY_SOURCE) go with the compiler's: cmake has no CPPFLAGS.
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
    -DBUILD_TESTING=OFF \
    -DZRV_UPDATE_CHECK=OFF \
    "$@"
cmake --build "$build"
rm -f "$build"/zrv_shutdown_*.deb
(cd "$build" && cpack -G DEB)
echo "Install it with: sudo apt install ./$(ls "$build"/zrv_shutdown_*.deb)"
