#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building (deps.sh run), packaging (deps.sh package), making the Windows
# installer (deps.sh windows) or testing (deps.sh test) needs, only those that are missing, through sudo when
# not root.
set -euo pipefail

run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libsodium-dev libxml2-dev libfontconfig-dev fonts-wqy-zenhei
    librsvg2-bin qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
# cpack finds the package's dependencies with dpkg-shlibdeps (dpkg-dev), which needs file.
package_packages=(dpkg-dev file)
# The Windows program and its installer; libxml2 and libsodium for mingw are built by scripts/mingw-libs.sh.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64 imagemagick nsis dpkg-dev autoconf automake libtool make)
test_packages=(ccache dbus python3-dbusmock xvfb xauth x11-utils xdotool trayer openbox faketime
    clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine64 autoconf automake libtool make openssl iproute2
    desktop-file-utils appstream lintian man-db imagemagick fonts-wqy-microhei nsis at-spi2-core)

case "${1:-run}" in
run) wanted=("${run_packages[@]}") ;;
package) wanted=("${run_packages[@]}" "${package_packages[@]}") ;;
windows) wanted=("${windows_packages[@]}") ;;
test) wanted=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
*) echo "usage: $0 run|package|windows|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "These packages are missing and there is no sudo to install them: ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
