#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the Windows update test: signs a local update site with the key made when the tests were configured,
# serves it on 127.0.0.1 and lets the driver run the real program against it under wine (on this X display).
# Usage: win32-update-test.sh DRIVER PROGRAM KEY PORT; WINE and WINEPREFIX set.
set -euo pipefail
driver=$1 program=$2 key=$3 port=$4
: "${WINE:?}" "${WINEPREFIX:?}" "${DISPLAY:?the Windows update test needs an X display (run-windows-tests.sh starts Xvfb)}"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/zrv-win32-update.XXXXXX")
server= window_manager=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    [ -z "$window_manager" ] || kill "$window_manager" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
sign() { openssl pkeyutl -sign -rawin -inkey "$2" -in "$1" -out "$1.sig"; }
site=$dir/site
mkdir -p "$site/files"

# The "new version": the program itself with bytes appended, so that it runs and differs from the old one.
cp "$program" "$site/files/zrv_shutdown.exe"
printf 'a newer version\n' >>"$site/files/zrv_shutdown.exe"
sign "$site/files/zrv_shutdown.exe" "$key"
file_signature=$(base64 -w0 "$site/files/zrv_shutdown.exe.sig")
length=$(stat -c %s "$site/files/zrv_shutdown.exe")
# Same length, one byte changed.
cp "$site/files/zrv_shutdown.exe" "$site/files/tampered.exe"
printf 'A' | dd of="$site/files/tampered.exe" bs=1 seek=$((length - 2)) conv=notrunc status=none

appcast() { # MODE VERSION FILE
    mkdir -p "$site/$1"
    cat >"$site/$1/update.php" <<XML
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Zorvat定时关机</title>
    <item>
      <title>$2</title>
      <sparkle:version>$2</sparkle:version>
      <description>$2 修正了和某些软件冲突导致关机失败的问题。</description>
      <enclosure url="http://127.0.0.1:$port/files/$3" length="$length" type="application/octet-stream"
                 sparkle:os="linux-x86_64" sparkle:edSignature="$file_signature"/>
      <enclosure url="http://127.0.0.1:$port/files/$3" length="$length" type="application/octet-stream"
                 sparkle:os="windows-x86_64" sparkle:edSignature="$file_signature"/>
    </item>
  </channel>
</rss>
XML
    sign "$site/$1/update.php" "$key"
}
appcast genuine 1.99 zrv_shutdown.exe
appcast tampered 1.99 tampered.exe
appcast rollback 1.40 zrv_shutdown.exe
appcast endless 1.99 endless
appcast stall 1.99 stall
# The genuine information under the signature of other information, signed by the same key.
mkdir -p "$site/foreign"
cp "$site/genuine/update.php" "$site/foreign/update.php"
cp "$site/rollback/update.php.sig" "$site/foreign/update.php.sig"
mkdir -p "$site/none"

echo none >"$dir/mode"
/usr/bin/python3 -u "$here/update_server.py" "$port" "$site" "$dir/mode" >"$dir/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do grep -q '^serving' "$dir/server.log" && break; sleep 0.1; done
grep -q '^serving' "$dir/server.log" || { echo "FAIL: the local update site did not start"; cat "$dir/server.log"; exit 1; }

# Without a window manager, wine waits 2 s for one each time a window of the program hides (a box that is
# answered, the window as the program ends): with openbox there, the cases take a third of the time.
command -v openbox >/dev/null || { echo "FAIL: openbox is missing (scripts/deps.sh test installs it)"; exit 1; }
openbox --sm-disable >/dev/null 2>&1 &
window_manager=$!

status=0
# The program speaks Chinese where the user's display language is Chinese, which wine takes from LC_ALL for
# the whole of one run: all cases in Chinese, then one in English.
for language in zh_CN en_US; do
    english=()
    [ $language = en_US ] && english=(en_US)
    env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=$language.UTF-8 \
        "$WINE" "$driver" "$(windows_path "$program")" "$(windows_path "$site/files/zrv_shutdown.exe")" \
        "$(windows_path "$dir/mode")" "$(windows_path "$dir/work-$language")" "$(windows_path "$dir/server.log")" \
        "${english[@]}" </dev/null || status=$?
done
[ $status -eq 0 ] || { echo "-- the update site's log:"; cat "$dir/server.log"; }
exit $status
