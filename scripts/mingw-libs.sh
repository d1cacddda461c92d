#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the C libraries that the Windows program needs and Debian does not package for mingw-w64 (libxml2 and
# libsodium), static, from Debian's own source packages with Debian's patches, and prints the folder that holds
# them (include/, lib/). Built once per version and per recipe (this script as it stands: a changed one builds
# into a folder of its own, while build trees made with the one before keep theirs) and kept in a cache
# outside the build trees:
#   ${ZRV_MINGW_LIBS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zrv_shutdown/mingw-libs}/<recipe>
# The source packages are fetched with a private apt source list; the machine's apt configuration is not
# touched. Needs the Debian packages g++-mingw-w64-x86-64, dpkg-dev, make, autoconf, automake and libtool
# (scripts/deps.sh test).
set -euo pipefail

host=x86_64-w64-mingw32
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake
cache=${ZRV_MINGW_LIBS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zrv_shutdown/mingw-libs}
packages=(libxml2 libsodium)
recipe=$(sha256sum "$0" | cut -c1-16)
built=$cache/$recipe
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9 # two test runs side by side build them once

# apt's view of Debian's sources, of our own: the machine's deb entries, as deb-src.
apt_dir=$cache/apt
apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoDropPrivs=true
    -o APT::Sandbox::User=root)

versions_known() {
    for package in "${packages[@]}"; do
        [ -n "$(source_version "$package")" ] || return 1
    done
}
source_version() {
    apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# Once the libraries of the versions apt knew last are built, nothing is asked of the network.
if [ -f "$built/ready" ] && [ "$(cat "$built/ready")" = "$(cat "$cache/versions" 2>/dev/null)" ]; then
    echo "$built/prefix"
    exit 0
fi

mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources/$(basename "$file")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/sources/sources.list.list"
fi
apt-get -qq "${apt_options[@]}" update >&2
versions_known || { echo "apt knows no source package of ${packages[*]}" >&2; exit 1; }
wanted=$(for package in "${packages[@]}"; do echo "$package $(source_version "$package")"; done)
printf '%s\n' "$wanted" >"$cache/versions"

rm -rf "$built"
mkdir -p "$built/work" "$built/prefix"
cd "$built/work"
apt-get -qq "${apt_options[@]}" source --download-only "${packages[@]}" >&2
for dsc in *.dsc; do
    dpkg-source --no-check -x "$dsc" >&2
done
jobs=$(nproc)

# Small and static: every function and datum in a section of its own, so that the program's link keeps only
# what it calls.
size_flags="-Os -ffunction-sections -fdata-sections"

# libxml2: the HTML and XML parsers, the tree and URIs, which the sanitizer and the update information need;
# nothing that validates, queries, serialises or reaches the network, the file system's compressors or iconv.
# LIBXML_STATIC for its own build too: otherwise every function is exported from the program and kept.
cmake -S libxml2-*/ -B libxml2-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$built/prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="-DLIBXML_STATIC $size_flags" \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_LZMA=OFF \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF -DLIBXML2_WITH_DEBUG=OFF \
    -DLIBXML2_WITH_LEGACY=OFF -DLIBXML2_WITH_SCHEMATRON=OFF -DLIBXML2_WITH_XPTR=OFF \
    -DLIBXML2_WITH_SCHEMAS=OFF -DLIBXML2_WITH_VALID=OFF -DLIBXML2_WITH_REGEXPS=OFF -DLIBXML2_WITH_XPATH=OFF \
    -DLIBXML2_WITH_XINCLUDE=OFF -DLIBXML2_WITH_PATTERN=OFF -DLIBXML2_WITH_READER=OFF -DLIBXML2_WITH_WRITER=OFF \
    -DLIBXML2_WITH_C14N=OFF -DLIBXML2_WITH_OUTPUT=OFF -DLIBXML2_WITH_PUSH=OFF -DLIBXML2_WITH_SAX1=OFF \
    -DLIBXML2_WITH_DOCB=OFF -DLIBXML2_WITH_ISO8859X=OFF >&2
cmake --build libxml2-build -j "$jobs" >&2
cmake --install libxml2-build >&2

# libsodium: the library alone, in its minimal form (the signature check needs nothing more). Its source package carries no configure script: Debian's build makes it.
(
    cd libsodium-*/
    autoreconf -fi >&2
    ./configure -q --host=$host --prefix="$built/prefix" --disable-shared --enable-static --disable-dependency-tracking \
        --enable-minimal CC=$host-gcc-posix CFLAGS="$size_flags" >&2
    make -s -j "$jobs" install >&2
)

rm -rf "$built/work"
cp "$cache/versions" "$built/ready"
echo "$built/prefix"
