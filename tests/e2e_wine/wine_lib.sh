# Shell functions for running Windows programs against simulated readers under
# Wine. Sourced by run_wine.sh, the demo, the soak, the benchmark and the
# export and bridge tests; sets nothing on its own. Every function reports
# failure by its status and is safe under errexit: a step that may fail
# as a matter of course (a simulator already gone) never stops the caller.
#
# Wine runs without CAP_SYS_ADMIN (wineserver included, since it opens the
# devices): root would pass the TIOCEXCL lock that makes a port look held.

export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='

WINE_NO_ADMIN=(setpriv --bounding-set -sys_admin)
STARTED_PIDS=()

wine_say() { printf '[wine] %s\n' "$*" >&2; }

# wine_run CMD ARGS...: a Wine command in $WINEPREFIX, without CAP_SYS_ADMIN.
wine_run() { "${WINE_NO_ADMIN[@]}" "$@"; }

# wine_use_prefix DIR: runs later Wine commands in DIR, which Wine makes on
# first use and which is kept between runs.
wine_use_prefix() {
    export WINEPREFIX=$1
    mkdir -p "$WINEPREFIX"
}

# wine_create_prefix DIR: a fresh, private prefix.
wine_create_prefix() {
    export WINEPREFIX=$1
    wine_stop_server
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wine_run wineboot -i >/dev/null 2>&1 || { wine_say "wineboot failed for $WINEPREFIX"; return 1; }
    wine_run wineserver -w
}

# wine_map_ports COM1=PATH COM2=PATH ...: writes HKLM\Software\Wine\Ports and
# restarts the wineserver, which rebuilds the COM links on its next start.
wine_map_ports() {
    local reg=$WINEPREFIX/tavrix-ports.reg entry
    {
        printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        for entry in "$@"; do
            printf '"%s"="%s"\r\n' "${entry%%=*}" "${entry#*=}"
        done
    } >"$reg"
    # Wine's Z: drive is the Unix root.
    wine_run wine reg import "Z:${reg//\//\\}" >/dev/null 2>&1 ||
        { wine_say "cannot write the port map"; return 1; }
    wine_stop_server
}

# wine_start_server: a wineserver that stays up until wine_stop_server, with
# Wine's own services already running. A service that the first program of
# a prefix starts inherits that program's stdout and stderr and holds them
# open for as long as the server runs, so it is started here, away from the
# output that a test reads.
wine_start_server() {
    wine_run wineserver -p || { wine_say "cannot start the wineserver for $WINEPREFIX"; return 1; }
    wine_run wine wineboot </dev/null >/dev/null 2>&1 || { wine_say "wineboot failed for $WINEPREFIX"; return 1; }
}

# wine_pe_arch FILE: x86 or x64 from a Windows program's or DLL's PE header
# (its machine field), "unknown" for anything else.
wine_pe_arch() {
    local pe machine
    pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || pe=''
    machine=''
    if [ -n "$pe" ]; then
        machine=$(od -An -tx2 -j"$((pe + 4))" -N2 "$1" 2>/dev/null | tr -d ' ') || machine=''
    fi
    case $machine in
    014c) echo x86 ;;
    8664) echo x64 ;;
    *) echo unknown ;;
    esac
}

wine_stop_server() {
    [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1
    return 0
}

# start_simulator NAME OUT_FILE SIMULATOR ARGS...: starts one simulator in
# the background, records its pid, waits for its "ready" line.
start_simulator() {
    local name=$1 out=$2
    shift 2
    "$@" >"$out" 2>"$out.err" </dev/null &
    local pid=$!
    STARTED_PIDS+=("$pid")
    local waited=0
    until grep -q '^ready ' "$out" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wine_say "simulator $name exited before it was ready:"
            cat "$out.err" >&2
            return 1
        fi
        if [ "$waited" -ge 100 ]; then
            wine_say "simulator $name not ready after 10 s"
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

# stop_started: every simulator started here (by pid), then the wineserver
# with its programs.
stop_started() {
    local pid waited
    wine_stop_server
    for pid in "${STARTED_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${STARTED_PIDS[@]}"; do
        waited=0
        while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 30 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        if kill -0 "$pid" 2>/dev/null; then
            wine_say "simulator $pid ignored SIGTERM; killing it"
            kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
    STARTED_PIDS=()
}
