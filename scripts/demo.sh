#!/usr/bin/env bash
# A first session with TAVRIX: installs what is missing, builds the Linux
# tools and the Windows DLL, runs a session with the tavrix tool against a
# simulated reader on Linux (tools/cli/demo_session.sh), then starts a
# simulated reader with a 4442 card and runs a small Windows host program
# through tavrix.dll under Wine: open, handshake, inquire, card power on,
# select 42, beep, power off, close. Then shows every frame the reader saw
# and sent.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

. scripts/install-deps.sh
tavrix_install_deps

jobs=$(nproc)
echo "[demo] building the Linux tools (build/native) and tavrix.dll (build/dll)"
cmake --preset native >/dev/null
cmake --build --preset native -j"$jobs" >/dev/null
cmake --preset dll >/dev/null
cmake --build --preset dll -j"$jobs" >/dev/null

echo "[demo] a session with the tavrix tool on Linux against a simulated reader"
bash tools/cli/demo_session.sh build/native
echo

. tests/e2e_wine/wine_lib.sh
demo=$repo/build/demo
mkdir -p "$demo"
trap stop_started EXIT
export WINEPREFIX=$demo/prefix
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "[demo] creating a Wine prefix in $WINEPREFIX (once)"
    wine_create_prefix "$WINEPREFIX"
fi
wine_map_ports "COM1=$demo/reader.link"

echo "[demo] starting the simulated reader on COM1"
rm -f "$demo/reader.link"
start_simulator reader "$demo/reader.out" build/native/tools/sim/tavrix-sim \
    --link "$demo/reader.link" --card 4442 --trace

status=0
(cd build/dll && wine_run wine ./tavrix-demo.exe --port 0) || status=$?
stop_started
trap - EXIT

echo
echo "[demo] what the reader saw and answered:"
cat "$demo/reader.out.err"
exit "$status"
