#!/usr/bin/env bash
# Runs the Windows e2e programs against tavrix.dll and simulated readers.
#
#   run_wine.sh setup   --root DIR               fresh Wine prefix and port map
#   run_wine.sh group   --root DIR --arch A --dll-dir DIR --sim FILE [--pace] GROUP
#                                                --pace: readers keep 9600 baud timing
#   run_wine.sh groups  --root DIR --arch A --dll-dir DIR GROUP...
#                                                the program's groups are exactly these
#   run_wine.sh tool    --root DIR --arch A --dll-dir DIR --sim FILE --checker FILE SUITE
#                                                the checker runs tavrix.exe under Wine
#   run_wine.sh cleanup --root DIR               stop the wineserver, drop the prefix
#
# --arch x86 or x64: the DLL and the programs in --dll-dir must be of that
# kind (the 32-bit build of the dll preset, or the 64-bit one of dll64); the
# one prefix runs both, Wine choosing the loader by each program's header.
#
# Port map (under DIR/ports): COM1 -> simulator A, COM2 -> simulator B,
# COM3 -> a simulator whose line refuses new opens (a held port), COM4 to
# COM8 -> paths where nothing is, COM9 / COM10 -> control lines of A / B,
# COM12 -> simulator B again (a port above 9, for TAVRIX_COM1=COM12).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine_lib.sh"

usage() { sed -n '2,20p' "${BASH_SOURCE[0]}" >&2; exit 2; }

mode=${1:-}
[ $# -gt 0 ] && shift
root='' arch='' sim='' dll_dir='' checker='' groups=() reader_options=()
while [ $# -gt 0 ]; do
    case $1 in
    --root) root=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --dll-dir) dll_dir=$2; shift 2 ;;
    --checker) checker=$2; shift 2 ;;
    --pace) reader_options+=(--pace); shift ;;
    -*) usage ;;
    *) groups+=("$1"); shift ;;
    esac
done
[ -n "$root" ] || usage
root=$(mkdir -p "$root" && cd "$root" && pwd)
export WINEPREFIX=$root/prefix
ports=$root/ports

port_map() {
    local n
    echo "COM1=$ports/a.link" "COM2=$ports/b.link" "COM3=$ports/held.link"
    for n in 4 5 6 7 8; do echo "COM$n=$ports/nothing/COM$n"; done
    echo "COM9=$ports/a.ctl" "COM10=$ports/b.ctl" "COM12=$ports/b.link"
}

setup() {
    for tool in wine wineserver wineboot setpriv; do
        command -v "$tool" >/dev/null || { wine_say "$tool is not installed"; return 1; }
    done
    wine_create_prefix "$WINEPREFIX" || return 1
    # shellcheck disable=SC2046
    wine_map_ports $(port_map) || return 1
    wine_say "prefix ready: $WINEPREFIX"
}

# need_programs PROGRAM: fails, naming what is missing, unless the DLL and
# this Windows program beside it exist and are of the kind --arch names, and
# the prefix exists.
need_programs() {
    local missing=0 file preset=dll found
    [ "$arch" = x64 ] && preset=dll64
    case $arch in x86 | x64) ;; *) wine_say "--arch must be x86 or x64"; return 1 ;; esac
    for file in "$dll_dir/tavrix.dll" "$dll_dir/$1"; do
        if [ ! -f "$file" ]; then
            wine_say "missing $file: build the $preset preset first"
            missing=1
            continue
        fi
        found=$(wine_pe_arch "$file")
        [ "$found" = "$arch" ] || { wine_say "$file is $found, not $arch"; missing=1; }
    done
    [ -f "$WINEPREFIX/system.reg" ] || { wine_say "no prefix in $WINEPREFIX: run setup first"; missing=1; }
    return "$missing"
}

# The groups the program offers must be exactly those that ctest runs.
check_groups() {
    need_programs tavrix-e2e.exe || return 1
    local listed wanted
    listed=$(cd "$dll_dir" && wine_run wine ./tavrix-e2e.exe --list | tr -d '\r' | awk '{print $1}' | sort)
    wine_stop_server
    wanted=$(printf '%s\n' "${groups[@]}" | sort)
    if [ "$listed" = "$wanted" ]; then
        echo "ok   the program's groups are the registered tests: $(echo $listed)"
        echo "1 passed, 0 failed"
        return 0
    fi
    echo "FAIL the program's groups [$(echo $listed)] differ from the registered tests [$(echo $wanted)]"
    echo "0 passed, 1 failed"
    return 1
}

# start_readers LOGS: fresh port links, simulators A and B with a 4442 card
# and the held port; all stopped by pid when the script ends.
start_readers() {
    local logs=$1
    rm -rf "$logs" && mkdir -p "$logs"
    rm -rf "$ports" && mkdir -p "$ports"
    trap stop_started EXIT
    trap 'exit 130' INT TERM
    wine_stop_server
    start_simulator A "$logs/a.out" "$sim" --link "$ports/a.link" --control "$ports/a.ctl" \
        --card 4442 --trace-file "$logs/a.trace" "${reader_options[@]}" || return 1
    start_simulator B "$logs/b.out" "$sim" --link "$ports/b.link" --control "$ports/b.ctl" \
        --card 4442 --trace-file "$logs/b.trace" "${reader_options[@]}" || return 1
    start_simulator held "$logs/held.out" "$sim" --link "$ports/held.link" --exclusive || return 1
}

need_simulator() {
    [ -x "$sim" ] || { wine_say "missing simulator $sim: build the native preset first"; return 1; }
}

run_group() {
    [ "${#groups[@]}" -eq 1 ] || usage
    local group=${groups[0]}
    local missing=0
    need_programs tavrix-e2e.exe || missing=1
    need_simulator || missing=1
    [ "$missing" -eq 0 ] || return 1

    local logs=$root/runs/$arch/$group${reader_options[*]:+-paced}
    start_readers "$logs" || return 1

    local status=0
    (cd "$dll_dir" && timeout 300 "${WINE_NO_ADMIN[@]}" wine ./tavrix-e2e.exe "$group") || status=$?
    [ "$status" -eq 124 ] && wine_say "group $group timed out"
    [ "$status" -ne 0 ] && wine_say "simulator traces: $logs"
    return "$status"
}

# One suite of the tool's scenarios through their Wine runner (tests/tool):
# it runs tavrix.exe on COM1 (reader A) and drives A's control line from
# this side; files go to the run's folder.
run_tool() {
    [ "${#groups[@]}" -eq 1 ] || usage
    local suite=${groups[0]}
    local missing=0
    need_programs tavrix.exe || missing=1
    need_simulator || missing=1
    [ -x "$checker" ] || { wine_say "missing checker $checker: build the native preset first"; missing=1; }
    [ "$missing" -eq 0 ] || return 1

    local logs=$root/runs/$arch/tool-$suite
    start_readers "$logs" || return 1
    wine_start_server || return 1

    local status=0
    timeout 300 "${WINE_NO_ADMIN[@]}" "$checker" --wine "$(command -v wine)" \
        --tool "$(cd "$dll_dir" && pwd)/tavrix.exe" --control "$ports/a.ctl" \
        --scratch "$logs" --suite "$suite" || status=$?
    [ "$status" -eq 124 ] && wine_say "tool suite $suite timed out"
    [ "$status" -ne 0 ] && wine_say "simulator traces and the tool's files: $logs"
    return "$status"
}

cleanup() {
    wine_stop_server
    rm -rf "$WINEPREFIX" "$ports"
}

case $mode in
setup) setup ;;
group) run_group ;;
tool) run_tool ;;
groups) check_groups ;;
cleanup) cleanup ;;
*) usage ;;
esac
