#!/usr/bin/env bash
# tavrix.dll under Wine on a network port: TAVRIX_COM1=tcp://... reaches the
# Linux simulator's TCP listener (a short host session, tavrix-demo.exe),
# and the frames it wrote are exactly those of a serial line; a refused
# loopback endpoint fails the open with 4 and the session goes no further.
# The tool (tavrix.exe) writes and reads back card data full of 0xFF.
# With --sim-exe, the session against tavrix-sim.exe under Wine, listening
# itself. With --ser2net, the session and the 0xFF data through ser2net's
# raw and RFC 2217 accepters in front of the simulator's pty (tcp://,
# rfc2217://, where the telnet layer doubles every 0xFF).
#
#   run_network.sh --root DIR --dll-dir DIR --sim FILE [--sim-exe FILE] [--ser2net FILE]
#
# --root is the e2e suite's root (its prefix, made by run_wine.sh setup);
# --dll-dir the DLL build of one arch (tavrix.dll, tavrix-demo.exe).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine_lib.sh"

root='' dll_dir='' sim='' sim_exe='' ser2net=''
while [ $# -gt 0 ]; do
    case $1 in
    --root) root=$2; shift 2 ;;
    --dll-dir) dll_dir=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --sim-exe) sim_exe=$2; shift 2 ;;
    --ser2net) ser2net=$2; shift 2 ;;
    *) sed -n '2,17p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
    esac
done
export WINEPREFIX=$root/prefix
demo=$dll_dir/tavrix-demo.exe
tool=$dll_dir/tavrix.exe
for f in "$dll_dir/tavrix.dll" "$demo" "$tool" "$sim" ${sim_exe:+"$sim_exe"}; do [ -e "$f" ] || { wine_say "missing $f"; exit 1; }; done
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then return 0; fi
    wine_say "$1: expected $(printf %q "$2"), got $(printf %q "$3")"
    failures=$((failures + 1))
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Data that the line must carry whole: 0xFF alone and in runs, beside the
# frame's lead and end bytes.
AWKWARD_HEX=FF00FFFF7E80FFFFFF01
# card_data_whole WHAT ENDPOINT CONTROL: the tool writes AWKWARD_HEX through
# the endpoint, the reader holds it, and a dump reads the card as it is.
# after_each_host, when set, runs after each of its hosts.
after_each_host=''
card_data_whole() {
    local what=$1 endpoint=$2 control=$3 written card dump
    "$sim" --send "$control" "setmem 0x80 $AWKWARD_HEX" >/dev/null
    written=$(wine_run wine "$tool" --port 1 --device "$endpoint" write 0x40 "$AWKWARD_HEX" --code FFFFFF --verify 2>&1 |
        tr -d '\r')
    [ -n "$after_each_host" ] && "$after_each_host"
    check "the write through $what" "wrote 10 bytes at 0x0040, read back and verified" "$written"
    check "the reader's bytes through $what" "FF 00 FF FF 7E 80 FF FF FF 01" \
        "$("$sim" --send "$control" 'mem 0x40 10' | head -n 1)"
    card=$("$sim" --send "$control" 'mem 0 256' | head -n 1 | tr -d ' ')
    dump=$(wine_run wine "$tool" --port 1 --device "$endpoint" dump --hex 2>&1 | tr -d '\r')
    [ -n "$after_each_host" ] && "$after_each_host"
    check "the dump through $what" "$card" "$dump"
}

start_simulator tcp "$work/ready" "$sim" --listen 127.0.0.1:0 --control-listen 127.0.0.1:0 --card 4442 || exit 1
read -r _ reader _ control <"$work/ready"

session=$(TAVRIX_COM1=tcp://$reader wine_run wine "$demo" --dll "$dll_dir/tavrix.dll" --port 0 | tr -d '\r')
check "the session's status" 0 "$?"
check "the session's last line" "every call succeeded" "$(tail -n 1 <<<"$session")"
# The frames on the wire are the serial line's, byte for byte.
frames=$("$sim" --send "$control" frames | grep '^H ')
check "the handshake the DLL wrote" "H 80 05 5A A5 3C C3 7C" "$(head -n 1 <<<"$frames")"
check "a frame per exchange of the session" 6 "$(wc -l <<<"$frames")"
card_data_whole tcp:// "tcp://$reader" "$control"

# A loopback port that was free a moment ago: nobody listens on it.
closed=$(free_port)
session=$(TAVRIX_COM1=tcp://127.0.0.1:$closed wine_run wine "$demo" --dll "$dll_dir/tavrix.dll" --port 0 | tr -d '\r')
check "the open of a refused endpoint" " init_com(0) -> 4 unexpected" "$(sed -n 2p <<<"$session" | tr -s ' ')"

# tavrix-sim.exe, the simulator a Windows developer runs, serving the DLL itself.
if [ -n "$sim_exe" ]; then
    start_simulator exe "$work/exe-ready" wine_run wine "$sim_exe" --listen 127.0.0.1:0 --control-listen 127.0.0.1:0 ||
        exit 1
    read -r _ exe_reader _ exe_control < <(tr -d '\r' <"$work/exe-ready")
    session=$(TAVRIX_COM1=tcp://$exe_reader wine_run wine "$demo" --dll "$dll_dir/tavrix.dll" --port 0 | tr -d '\r')
    check "the session with tavrix-sim.exe" "every call succeeded" "$(tail -n 1 <<<"$session")"
    frames=$("$sim" --send "$exe_control" frames | grep '^H ')
    check "the handshake tavrix-sim.exe saw" "H 80 05 5A A5 3C C3 7C" "$(head -n 1 <<<"$frames")"
    check "a frame per exchange with tavrix-sim.exe" 6 "$(wc -l <<<"$frames")"
fi

if [ -n "$ser2net" ]; then
    start_simulator pty "$work/pty-ready" "$sim" --link "$work/tty" --control-listen 127.0.0.1:0 --card 4442 || exit 1
    read -r _ _ _ pty_control <"$work/pty-ready"
    raw_port=$(free_port) rfc2217_port=$(free_port)
    cat >"$work/ser2net.yaml" <<YAML
connection: &raw
  accepter: tcp,127.0.0.1,$raw_port
  connector: serialdev,$work/tty,9600n81,local
  options:
    chardelay: false
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc2217_port
  connector: serialdev,$work/tty,9600n81,local
  options:
    chardelay: false
YAML
    "$ser2net" -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >"$work/ser2net.err" 2>&1 </dev/null &
    ser2net_pid=$!
    STARTED_PIDS+=("$ser2net_pid")
    # Listening once /proc/net/tcp shows it (a probe would open the pty).
    for port in "$raw_port" "$rfc2217_port"; do
        wanted=$(printf '0100007F:%04X 00000000:0000 0A' "$port")
        for _ in $(seq 100); do grep -q "$wanted" /proc/net/tcp && break; sleep 0.05; done
    done
    tty=$(readlink -f "$work/tty")
    # ser2net lets go of the pty a moment after a host leaves, and refuses
    # the next one until then.
    ser2net_lets_go() {
        for _ in $(seq 100); do
            if ! ls -l "/proc/$ser2net_pid/fd" 2>/dev/null | grep -q -- "-> $tty\$"; then return 0; fi
            sleep 0.05
        done
    }
    after_each_host=ser2net_lets_go
    for line in "ser2net raw=tcp://127.0.0.1:$raw_port" "RFC 2217=rfc2217://127.0.0.1:$rfc2217_port"; do
        what=${line%%=*} endpoint=${line#*=}
        "$sim" --send "$pty_control" clear >/dev/null
        session=$(TAVRIX_COM1=$endpoint wine_run wine "$demo" --dll "$dll_dir/tavrix.dll" --port 0 | tr -d '\r')
        check "the session through $what" "every call succeeded" "$(tail -n 1 <<<"$session")"
        frames=$("$sim" --send "$pty_control" frames | grep '^H ')
        check "the handshake through $what" "H 80 05 5A A5 3C C3 7C" "$(head -n 1 <<<"$frames")"
        check "a frame per exchange through $what" 6 "$(wc -l <<<"$frames")"
        ser2net_lets_go
        card_data_whole "$what" "$endpoint" "$pty_control"
    done
fi
exit $((failures > 0))
