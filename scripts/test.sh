#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the DLL, the Linux build
# and the sanitized build, then runs the unit tests (plain and under
# AddressSanitizer and UndefinedBehaviorSanitizer), the simulator's tests,
# the end-to-end tests (the DLL under Wine, the Linux library natively),
# the fuzzers briefly and a short fault soak.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
cmake --preset dll
cmake --build --preset dll -j"$jobs"
cmake --preset native
cmake --build --preset native -j"$jobs"
cmake --preset asan
cmake --build --preset asan -j"$jobs"

ctest --preset native -j"$jobs"
ctest --preset asan -j"$jobs" -L 'unit|sim'

# The fuzzers for about a minute in all, and a short fault soak.
bash scripts/fuzz.sh
bash scripts/soak.sh
