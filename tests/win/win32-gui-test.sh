#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the Windows window test: the driver program against the real program, under wine on this X display
# (run-windows-tests.sh gives ctest one), with openbox drawing the captions, Chinese fonts linked in, a
# recording browser instead of a real one, and a local web site for the notice.
# Usage: win32-gui-test.sh DRIVER PROGRAM WEB_PORT HOME_URL; WINE, WINEPREFIX and WINESERVER set.
set -euo pipefail
driver=$1 program=$2 web_port=$3 home_url=$4
: "${WINE:?}" "${WINEPREFIX:?}" "${DISPLAY:?the Windows window test needs an X display (run-windows-tests.sh starts Xvfb)}"
here=$(cd "$(dirname "$0")" && pwd)
for tool in openbox /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh test installs it)"; exit 1; }
done
[ -n "$(fc-list 'WenQuanYi Micro Hei')" ] || { echo "FAIL: fonts-wqy-microhei is missing (scripts/deps.sh test)"; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/zrv-win32-gui.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The browser that wine's shell starts for web pages: it writes down what it was given.
cat >"$dir/browser" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$dir/browser.log"
SCRIPT
chmod +x "$dir/browser"

# Chinese in the dialog fonts and in 宋体 through WenQuanYi Micro Hei (Zen Hei loses strokes at these sizes),
# and the recording browser: one regedit run, from a UTF-16 file as regedit wants it.
DIR=$dir /usr/bin/python3 - <<'PY'
import os
link = "wqy-microhei.ttc,WenQuanYi Micro Hei"
multi = ",".join(f"{b:02x}" for b in (link + "\0\0").encode("utf-16-le"))
lines = ["Windows Registry Editor Version 5.00", "",
         r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]"]
for face in ["Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Microsoft Sans Serif"]:
    lines.append(f'"{face}"=hex(7):{multi}')
lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]",
          '"SimSun"="WenQuanYi Micro Hei"', '"宋体"="WenQuanYi Micro Hei"',
          "", r"[HKEY_CURRENT_USER\Software\Wine\WineBrowser]",
          '"Browsers"="' + os.environ["DIR"] + '/browser"', ""]
with open(os.environ["DIR"] + "/setup.reg", "w", encoding="utf-16") as f:
    f.write("\r\n".join(lines))
PY
WINEDEBUG=-all "$WINE" regedit /S "$(windows_path "$dir/setup.reg")" </dev/null >/dev/null 2>&1

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

echo utf8 >"$dir/notice-mode"
/usr/bin/python3 -u "$here/notice_server.py" "$web_port" "$dir/notice-mode" >"$dir/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q '^serving' "$dir/server.log" && break; sleep 0.1; done
grep -q '^serving' "$dir/server.log" || { echo "FAIL: the local web site did not start"; cat "$dir/server.log"; exit 1; }

# Wine takes the user's display language from LC_ALL, for the whole of one run: the driver runs once in
# Chinese (everything) and once in English (what the English texts change), each with its own records.
status=0
for language in zh_CN en_US; do
    env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=$language.UTF-8 \
        ZRV_DRY_RUN_RECORD="$(windows_path "$dir/$language-dry-run.log")" ZRV_BROWSER_LOG="$(windows_path "$dir/browser.log")" \
        ZRV_BALLOON_RECORD="$(windows_path "$dir/$language-balloons.log")" ZRV_AWAKE_RECORD="$(windows_path "$dir/$language-awake.log")" \
        ZRV_HOME_URL="$home_url" ZRV_WEB_URL="http://127.0.0.1:$web_port" ZRV_NOTICE_MODE="$(windows_path "$dir/notice-mode")" \
        "$WINE" "$driver" "$program" "$language" </dev/null || status=$?
done
exit $status
