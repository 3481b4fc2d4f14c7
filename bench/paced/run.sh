#!/usr/bin/env bash
# The paced-line benchmark, through the Linux build and through tavrix.dll
# under Wine, against a simulator held to 9600 baud. Figures in
# docs/benchmarks.md.
#
#   bench/paced/run.sh                  # both builds, 5 runs per transfer, no reader delay
#   bench/paced/run.sh native           # one build only (native or wine)
#   BENCH_RUNS=9 BENCH_READER_DELAY=2 bench/paced/run.sh
#   BENCH_LOG=1 bench/paced/run.sh      # each transfer also with TAVRIX_LOG set to a
#                                       # file (build/bench-log/), run for run in turn
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$(pwd)
which=${1:-both}
runs=${BENCH_RUNS:-5}
delay=${BENCH_READER_DELAY:-0}
jobs=$(nproc)
status=0
native_log=() wine_log=()
if [ "${BENCH_LOG:-0}" = 1 ]; then
  mkdir -p build/bench-log
  rm -f build/bench-log/native.log build/bench-log/wine.log
  native_log=(--log "$here/build/bench-log/native.log")
  # Wine's Z: drive is the Unix root.
  wine_log=(--log "Z:$(echo "$here/build/bench-log/wine.log" | tr / '\\')")
fi

configure() { [ -f "build/$1/CMakeCache.txt" ] || cmake --preset "$1" >/dev/null; }
configure native
cmake --build --preset native -j"$jobs" --target bench_paced_line tavrix-sim >/dev/null

if [ "$which" = both ] || [ "$which" = native ]; then
  build/native/bench/paced/bench_paced_line --runs "$runs" --reader-delay "$delay" "${native_log[@]}" || status=1
fi

if [ "$which" = both ] || [ "$which" = wine ]; then
  configure dll
  cmake --build --preset dll -j"$jobs" --target bench_paced_line >/dev/null
  # shellcheck source=../../scripts/wine_simulator.sh
  . scripts/wine_simulator.sh
  if ! wine_simulator_up "$here/build/bench-wine" paced --pace --reader-delay "$delay"; then
    echo "bench: cannot set up Wine and the simulator" >&2
    status=1
  else
    (cd build/dll && wine_run wine ./bench_paced_line.exe --runs "$runs" --reader-delay "$delay" \
       --port 0 --control COM2 "${wine_log[@]}") | tr -d '\r' || status=1
  fi
  wine_simulator_down
fi
exit "$status"
