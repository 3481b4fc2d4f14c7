#!/usr/bin/env bash
# tavrix-sim.exe under Wine: the reader and its control channel on TCP,
# reached from the Linux side (a raw TCP host, tavrix-sim --send) and from
# the Wine side (tavrix-sim.exe --send); a second host is refused.
#
#   run_sim_exe.sh --root DIR --exe FILE --sim FILE
#
# DIR is the e2e suite's root (its prefix, made by run_wine.sh setup); FILE
# the Windows simulator of one arch and the Linux one.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine_lib.sh"

root='' exe='' sim=''
while [ $# -gt 0 ]; do
    case $1 in
    --root) root=$2; shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    *) sed -n '2,10p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
    esac
done
export WINEPREFIX=$root/prefix
for f in "$exe" "$sim"; do [ -x "$f" ] || { wine_say "missing $f"; exit 1; }; done
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then return 0; fi
    wine_say "$1: expected $(printf %q "$2"), got $(printf %q "$3")"
    failures=$((failures + 1))
}

start_simulator exe "$work/ready" wine_run wine "$exe" --listen 127.0.0.1:0 --control-listen :0 || exit 1
# A Windows program ends its lines with CR LF.
read -r _ reader _ control < <(tr -d '\r' <"$work/ready")

# host ADDR:PORT HEX...: sends the bytes as one host, prints what comes back
# within a second (hex); a second host connected meanwhile must be closed.
host() {
    python3 - "$@" <<'PY'
import socket, sys
host, port = sys.argv[1].rsplit(":", 1)
first = socket.create_connection((host, int(port)), timeout=5)
second = socket.create_connection((host, int(port)), timeout=5)
if second.recv(1) != b"":
    sys.exit("a second host was served")
first.sendall(bytes.fromhex("".join(sys.argv[2:])))
first.settimeout(1)
got = b""
try:
    while len(got) < 4:
        chunk = first.recv(16)
        if not chunk:
            break
        got += chunk
except socket.timeout:
    pass
print(got.hex(" ").upper())
PY
}

check "echo over TCP" "80 00 1E 61" "$(host "$reader" 80 01 1E 60)"
check "fault from Linux" "ok" "$("$sim" --send "$control" 'fault cut:2')"
check "cut reply" "80 00" "$(host "$reader" 80 01 1E 60)"
answer=$(wine_run wine "$exe" --send "$control" frames | tr -d '\r')
check "frames from the Wine side" $'H 80 01 1E 60\nR 80 00 1E 61\nH 80 01 1E 60\nR 80 00\nok' "$answer"
wine_run wine "$exe" --send "$control" frobnicate >/dev/null
check "err answer's status" 1 "$?"
exit $((failures > 0))
