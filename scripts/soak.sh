#!/usr/bin/env bash
# The fault soak: a mix of calls through the library against the reader
# simulator, with faults injected into a share of the replies. Prints the
# table of faults and findings for each run and fails on any finding.
#
#   scripts/soak.sh                    # CI: 1500 calls native, 300 through each DLL under Wine
#   scripts/soak.sh 10000 2000         # the full run: 10,000 native, 2,000 through each DLL
#   scripts/soak.sh 10000 0            # native only
#   SOAK_SEED=7 SOAK_FAULT_PERCENT=10 scripts/soak.sh
#
# Configures the native, dll and dll64 presets if need be; builds what it runs.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)

native_calls=${1:-1500}
wine_calls=${2:-300}
seed=${SOAK_SEED:-1}
percent=${SOAK_FAULT_PERCENT:-4}
jobs=$(nproc)
status=0

# Configures a preset unless its build folder already is.
configure() { [ -f "build/$1/CMakeCache.txt" ] || cmake --preset "$1" >/dev/null; }

if [ "$native_calls" -gt 0 ]; then
  configure native
  cmake --build --preset native -j"$jobs" --target tavrix-soak tavrix-sim >/dev/null
  echo "== native soak: $native_calls calls"
  build/native/tests/soak/tavrix-soak --calls "$native_calls" --fault-percent "$percent" --seed "$seed" || status=1
fi

# wine_soak PRESET BITS: the soak through that preset's tavrix.dll under Wine.
wine_soak() {
  local preset=$1 bits=$2
  configure "$preset"
  cmake --build --preset "$preset" -j"$jobs" --target tavrix-soak >/dev/null
  # shellcheck source=wine_simulator.sh
  . scripts/wine_simulator.sh
  echo "== soak through the $bits tavrix.dll under Wine: $wine_calls calls"
  if ! wine_simulator_up "$here/build/soak-wine" reader --card 4442; then
    echo "soak: cannot set up Wine and the simulator" >&2
    status=1
  else
    (cd "build/$preset" && wine_run wine ./tavrix-soak.exe --calls "$wine_calls" --fault-percent "$percent" \
       --seed "$seed" --port 0 --control COM2) | tr -d '\r' || status=1
  fi
  wine_simulator_down
}

if [ "$wine_calls" -gt 0 ]; then
  configure native
  cmake --build --preset native -j"$jobs" --target tavrix-sim >/dev/null
  wine_soak dll 32-bit
  wine_soak dll64 64-bit
fi
exit "$status"
