#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the 32-bit and the
# 64-bit DLL, the Linux build and the sanitized build, a packager's Release
# build, a clang build, the arm64 and armhf Linux builds and a build of the
# library and tools alone, then runs the unit tests (plain and under
# AddressSanitizer and UndefinedBehaviorSanitizer), the simulator's tests,
# the end-to-end tests (both DLLs under Wine, the Linux library natively),
# the export, version, SDK bundle and bridge tests of both DLLs, the ARM
# builds' unit, native e2e, install and package tests under qemu-user, the
# fuzzers briefly and a short fault soak.
#
# Every test suite is turned on (the presets' and every_suite below), so
# that a missing Wine, browser, Mono or pytest is a configure error here,
# never a skip.
#
# Every stage runs even when an earlier one failed, so that one run shows
# everything that is wrong; the last line counts the stages that passed and
# failed, and the status is 0 only when none failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
passed=() failed=()
# The build folder of each test stage, whose failed tests the summary names:
# the end of a long log is what one sees first.
declare -A tests_failed_in=()

# stage NAME COMMAND...: runs one stage and records how it ended.
stage() {
  local name=$1
  shift
  echo "==== $name"
  if "$@"; then passed+=("$name"); else failed+=("$name"); echo "==== $name FAILED" >&2; fi
}

build_preset() { cmake --preset "$1" && cmake --build --preset "$1" -j"$jobs"; }
# build_dir DIR CMAKE_ARGS...: a build with no preset, the way others build.
build_dir() { local dir=$1; shift; cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j"$jobs"; }
# Every suite ON, as the presets have it: here nothing may be skipped.
every_suite=(-DTAVRIX_TEST_WINE=ON -DTAVRIX_TEST_BROWSER=ON -DTAVRIX_TEST_PYTHON=ON -DTAVRIX_TEST_DOTNET=ON
             -DTAVRIX_TEST_PACKAGE=ON -DTAVRIX_TEST_SER2NET=ON -DTAVRIX_DEBIAN_PACKAGES=ON)
clang_build() { CC=clang CXX=clang++ build_dir build/clang -DTAVRIX_WERROR=ON "${every_suite[@]}"; }
unit_tests_in() { ctest --test-dir "$1" -j"$jobs" -L 'unit|sim' --output-on-failure; }

stage "dll build" build_preset dll
stage "dll64 build" build_preset dll64
stage "native build" build_preset native
stage "asan build" build_preset asan
stage "native tests" ctest --preset native -j"$jobs"
tests_failed_in["native tests"]=build/native
stage "asan unit tests" ctest --preset asan -j"$jobs" -L 'unit|sim'
tests_failed_in["asan unit tests"]=build/asan
# Builds the way packagers and other compilers build, warnings as errors.
stage "release build" build_dir build/release -DCMAKE_BUILD_TYPE=Release -DTAVRIX_WERROR=ON "${every_suite[@]}"
stage "release unit tests" unit_tests_in build/release
tests_failed_in["release unit tests"]=build/release
stage "clang build" clang_build
stage "clang unit tests" unit_tests_in build/clang
tests_failed_in["clang unit tests"]=build/clang
# ARM Linux, cross-built; its tests run under qemu-user against the native
# build's simulator (docs/arm.md).
for arm in arm64 armhf; do
  stage "$arm build" build_preset "$arm"
  stage "$arm tests" ctest --preset "$arm" -j"$jobs"
  tests_failed_in["$arm tests"]=build/$arm
done
# The library, the tool and the simulator alone: no GoogleTest needed.
stage "library-only build" build_dir build/library-only -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
# The fuzzers for about a minute in all, and a short fault soak.
stage "fuzzers" bash scripts/fuzz.sh
stage "soak" bash scripts/soak.sh

echo
for name in "${failed[@]}"; do
  echo "failed: $name"
  list="${tests_failed_in[$name]:-}/Testing/Temporary/LastTestsFailed.log"
  [ -n "${tests_failed_in[$name]:-}" ] && [ -f "$list" ] && sed 's/^/  /' "$list"
done
echo "${#passed[@]} passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
