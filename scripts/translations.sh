#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The English translation, data/translations/zrv_shutdown_en.ts, against the texts in the sources.
#   translations.sh update   takes new texts into the .ts (to be translated there, e.g. with linguist)
#                            and drops the ones the sources no longer have
#   translations.sh check    fails when the .ts is not up to date with the sources, or when a message
#                            in it has no finished translation (a text outside tr() shows no English)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ts="$root/data/translations/zrv_shutdown_en.ts"
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
[ -x "$lupdate" ] || { echo "lupdate not found at $lupdate (Debian: qt6-l10n-tools)" >&2; exit 1; }

# Every folder of program sources: all top-level folders but the tests, build trees and non-C++ ones.
sources=()
for dir in "$root"/*/; do
    name=$(basename "$dir")
    case "$name" in
    tests | data | scripts | cmake | build*) ;;
    *) sources+=("$root/$name") ;;
    esac
done

run_lupdate() {
    # No source locations: they would change with every edit of a source file.
    "$lupdate" -silent -locations none -no-obsolete -source-language zh_CN -target-language en \
        "${sources[@]}" -ts "$1"
}

case "${1:-}" in
update)
    run_lupdate "$ts"
    ;;
check)
    copy=$(mktemp "${TMPDIR:-/tmp}/zrv_shutdown_en.XXXXXX.ts")
    trap 'rm -f "$copy"' EXIT
    cp "$ts" "$copy"
    run_lupdate "$copy"
    status=0
    if ! diff -u "$ts" "$copy" >&2; then
        echo "data/translations/zrv_shutdown_en.ts is not up to date with the sources (above: what" \
            "scripts/translations.sh update changes); update it and translate what is new" >&2
        status=1
    fi
    if grep -n -B3 'type="unfinished"' "$copy" >&2; then
        echo "messages without a finished English translation (above)" >&2
        status=1
    fi
    exit $status
    ;;
*)
    echo "usage: $0 update|check" >&2
    exit 2
    ;;
esac
