#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program ends at once after 退出程序 even while a DNS look-up hangs: in private user, mount and network
# namespaces, a DNS server on 127.0.0.1:53 reads every query and never answers, /etc/resolv.conf points at it,
# and the real program (whose sites lie under .example names) is started, looks up its notice page's host,
# and is told to exit.
# Usage: exit_without_dns.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! unshare -rmn true 2>/dev/null; then
    echo "SKIP: private user and network namespaces cannot be made here (unshare -rmn failed)"
    exit 77
fi
exec unshare -rmn bash -s "$1" "$here" <<'INNER'
set -euo pipefail
program=$1 here=$2
ip link set lo up
work=$(mktemp -d)
echo "nameserver 127.0.0.1" >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
export PYTHONPATH="$here/../e2e" ZRV_DNS_LOG="$work/dns.log"
exec "$here/../support/private-system-bus.sh" /usr/bin/python3 "$here/exit_without_dns.py" "$program"
INNER
