# shellcheck shell=bash
# Sourced by the scripts that run a Windows program under Wine against the
# reader simulator: COM1 is the simulator's link, COM2 its control channel.
# Run from the source root, with the native simulator built.
# shellcheck source=../tests/e2e_wine/wine_lib.sh
. tests/e2e_wine/wine_lib.sh

# wine_simulator_up ROOT NAME SIMULATOR_ARGS...: a fresh Wine prefix under
# ROOT with both ports mapped, and the simulator (called NAME in messages)
# started with the arguments given; whatever it started is stopped on exit.
# Fails at the first step that does.
wine_simulator_up() {
  local root=$1 name=$2 ports=$1/ports
  shift 2
  mkdir -p "$ports"
  trap stop_started EXIT
  wine_create_prefix "$root/prefix" &&
    wine_map_ports "COM1=$ports/reader.link" "COM2=$ports/reader.ctl" &&
    start_simulator "$name" "$root/sim.out" build/native/tools/sim/tavrix-sim \
      --link "$ports/reader.link" --control "$ports/reader.ctl" "$@"
}

# wine_simulator_down: stops the simulator and the wineserver.
wine_simulator_down() {
  stop_started
  trap - EXIT
}
