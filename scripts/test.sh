#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the 32-bit and the
# 64-bit DLL, the Linux build and the sanitized build, a packager's Release
# build, a clang build and a build of the library and tools alone, then runs
# the unit tests (plain and under AddressSanitizer and
# UndefinedBehaviorSanitizer), the simulator's tests, the end-to-end tests
# (both DLLs under Wine, the Linux library natively), the export, version,
# SDK bundle and bridge tests of both DLLs, the fuzzers briefly and a short
# fault soak.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
cmake --preset dll
cmake --build --preset dll -j"$jobs"
cmake --preset dll64
cmake --build --preset dll64 -j"$jobs"
cmake --preset native
cmake --build --preset native -j"$jobs"
cmake --preset asan
cmake --build --preset asan -j"$jobs"

ctest --preset native -j"$jobs"
ctest --preset asan -j"$jobs" -L 'unit|sim'

# Builds the way packagers and other compilers build, warnings as errors.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTAVRIX_WERROR=ON
cmake --build build/release -j"$jobs"
ctest --test-dir build/release -j"$jobs" -L 'unit|sim' --output-on-failure
CC=clang CXX=clang++ cmake -S . -B build/clang -DTAVRIX_WERROR=ON
cmake --build build/clang -j"$jobs"
ctest --test-dir build/clang -j"$jobs" -L 'unit|sim' --output-on-failure
# The library, the tool and the simulator alone: no GoogleTest needed.
cmake -S . -B build/library-only -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
cmake --build build/library-only -j"$jobs"

# The fuzzers for about a minute in all, and a short fault soak.
bash scripts/fuzz.sh
bash scripts/soak.sh
