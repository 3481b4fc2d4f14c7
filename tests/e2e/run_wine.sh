#!/usr/bin/env bash
# Runs the Windows e2e programs against tavrix.dll and simulated readers.
#
#   run_wine.sh setup   --root DIR               fresh Wine prefix and port map
#   run_wine.sh group   --root DIR --sim FILE --dll-dir DIR [--pace] GROUP
#                                                --pace: readers keep 9600 baud timing
#   run_wine.sh groups  --root DIR --dll-dir DIR GROUP...
#                                                the program's groups are exactly these
#   run_wine.sh cleanup --root DIR               stop the wineserver, drop the prefix
#
# Port map (under DIR/ports): COM1 -> simulator A, COM2 -> simulator B,
# COM3 -> a simulator whose line refuses new opens (a held port), COM4 to
# COM8 -> paths where nothing is, COM9 / COM10 -> control lines of A / B.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine_lib.sh"

usage() { sed -n '2,14p' "${BASH_SOURCE[0]}" >&2; exit 2; }

mode=${1:-}
[ $# -gt 0 ] && shift
root='' sim='' dll_dir='' groups=() reader_options=()
while [ $# -gt 0 ]; do
    case $1 in
    --root) root=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --dll-dir) dll_dir=$2; shift 2 ;;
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
    echo "COM9=$ports/a.ctl" "COM10=$ports/b.ctl"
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

# Fails, naming what is missing, unless the programs and the prefix exist.
need_programs() {
    local missing=0 file
    for file in "$dll_dir/tavrix.dll" "$dll_dir/tavrix-e2e.exe"; do
        [ -f "$file" ] || { wine_say "missing $file: build the dll preset first"; missing=1; }
    done
    [ -f "$WINEPREFIX/system.reg" ] || { wine_say "no prefix in $WINEPREFIX: run setup first"; missing=1; }
    return "$missing"
}

# The groups the program offers must be exactly those that ctest runs.
check_groups() {
    need_programs || return 1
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

run_group() {
    [ "${#groups[@]}" -eq 1 ] || usage
    local group=${groups[0]}
    local missing=0
    need_programs || missing=1
    [ -x "$sim" ] || { wine_say "missing simulator $sim: build the native preset first"; missing=1; }
    [ "$missing" -eq 0 ] || return 1

    local logs=$root/runs/$group${reader_options[*]:+-paced}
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

    local status=0
    (cd "$dll_dir" && timeout 300 "${WINE_NO_ADMIN[@]}" wine ./tavrix-e2e.exe "$group") || status=$?
    [ "$status" -eq 124 ] && wine_say "group $group timed out"
    [ "$status" -ne 0 ] && wine_say "simulator traces: $logs"
    return "$status"
}

cleanup() {
    wine_stop_server
    rm -rf "$WINEPREFIX" "$ports"
}

case $mode in
setup) setup ;;
group) run_group ;;
groups) check_groups ;;
cleanup) cleanup ;;
*) usage ;;
esac
