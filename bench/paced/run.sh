#!/usr/bin/env bash
# The paced-line benchmark, through the Linux build and through the 32-bit
# and the 64-bit tavrix.dll under Wine, against a simulator held to 9600
# baud. Figures in docs/benchmarks.md.
#
#   bench/paced/run.sh                  # all three builds, 5 runs per transfer, no reader delay
#   bench/paced/run.sh native           # one build only: native, wine (32-bit DLL) or wine64 (64-bit DLL)
#   BENCH_RUNS=9 BENCH_READER_DELAY=2 bench/paced/run.sh
#   BENCH_LOG=1 bench/paced/run.sh      # each transfer also with TAVRIX_LOG set to a
#                                       # file (build/bench-log/), run for run in turn
#   BENCH_NETWORK=1 bench/paced/run.sh native
#                                       # each native transfer also through ser2net, raw
#                                       # and RFC 2217, in front of the same simulator
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$(pwd)
which=${1:-all}
case $which in all | native | wine | wine64) ;; *) sed -n '2,13p' "$0" >&2; exit 2 ;; esac
runs=${BENCH_RUNS:-5}
delay=${BENCH_READER_DELAY:-0}
jobs=$(nproc)
status=0
native_log=()
if [ "${BENCH_LOG:-0}" = 1 ]; then
  rm -rf build/bench-log && mkdir -p build/bench-log
  native_log=(--log "$here/build/bench-log/native.log")
fi
native_network=()
[ "${BENCH_NETWORK:-0}" = 1 ] && native_network=(--through-ser2net)

configure() { [ -f "build/$1/CMakeCache.txt" ] || cmake --preset "$1" >/dev/null; }
configure native
cmake --build --preset native -j"$jobs" --target bench_paced_line tavrix-sim >/dev/null

if [ "$which" = all ] || [ "$which" = native ]; then
  build/native/bench/paced/bench_paced_line --runs "$runs" --reader-delay "$delay" "${native_log[@]}" "${native_network[@]}" || status=1
fi

# wine_bench PRESET: the Windows build of that preset, in a fresh prefix.
wine_bench() {
  local preset=$1 log=()
  # Each build's own log, through Wine's Z: drive (the Unix root).
  [ "${BENCH_LOG:-0}" = 1 ] && log=(--log "Z:$(echo "$here/build/bench-log/$preset.log" | tr / '\\')")
  configure "$preset"
  cmake --build --preset "$preset" -j"$jobs" --target bench_paced_line >/dev/null
  # shellcheck source=../../scripts/wine_simulator.sh
  . scripts/wine_simulator.sh
  if ! wine_simulator_up "$here/build/bench-wine" paced --pace --reader-delay "$delay"; then
    echo "bench: cannot set up Wine and the simulator" >&2
    status=1
  else
    (cd "build/$preset" && wine_run wine ./bench_paced_line.exe --runs "$runs" --reader-delay "$delay" \
       --port 0 --control COM2 "${log[@]}") | tr -d '\r' || status=1
  fi
  wine_simulator_down
}
if [ "$which" = all ] || [ "$which" = wine ]; then wine_bench dll; fi
if [ "$which" = all ] || [ "$which" = wine64 ]; then wine_bench dll64; fi
exit "$status"
