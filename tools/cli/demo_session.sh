#!/usr/bin/env bash
# A session with the tavrix tool on Linux, no Wine: a simulated reader with a
# fresh 4442 card, then check, a dump of the card, a write and its
# read-back, and a guest card made, read, changed and read again.
#
#   tools/cli/demo_session.sh [BUILD_DIR]     (default build/native, built)
#
# It runs the tool's e2e build, whose COM1 is a link in the build folder
# that the simulator makes, and takes that port's lock as the e2e tests do.
set -euo pipefail
build=${1:-build/native}
tool=$build/tests/e2e_native/bin/tavrix
sim=$build/tools/sim/tavrix-sim
ports=$build/tests/e2e_native/ports
work=$build/demo-tool
for program in "$tool" "$sim"; do
    [ -x "$program" ] || { echo "[demo] $program is missing: build $build first" >&2; exit 1; }
done
mkdir -p "$ports" "$work"

exec 9>"$ports/slot0.lock"
flock 9
rm -f "$ports/ttyTVX0"
"$sim" --link "$ports/ttyTVX0" --card 4442 --trace-file "$work/reader.trace" \
    >"$work/reader.out" 2>"$work/reader.err" </dev/null &
sim_pid=$!
stop_sim() {
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
}
trap stop_sim EXIT
for _ in $(seq 100); do
    grep -q '^ready ' "$work/reader.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/reader.err" >&2; exit 1; }
    sleep 0.1
done

run() {
    echo "\$ tavrix $*"
    "$tool" "$@"
    echo
}
run check
run dump
run write 0x40 'DE AD BE EF' --code FFFFFF --verify
run read 0x40 4 --hex
run guest format --code 5B16E2 --current FFFFFF
run guest read -o "$work/guest.txt"
# A host changes the record's first plain bytes and writes the card back.
sed -i 's/^\(.\{130\}\)..../\1CAFE/' "$work/guest.txt"
run guest write "$work/guest.txt" --code 5B16E2
run guest read
run --trace security

stop_sim
trap - EXIT
echo "[demo] the reader's trace of this session: $work/reader.trace ($(wc -l <"$work/reader.trace") lines)"
