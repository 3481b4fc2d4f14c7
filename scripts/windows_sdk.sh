#!/usr/bin/env bash
# The Windows SDK bundle: both DLLs with what a host needs to use them, in
# one zip file (docs/windows.md):
#
#   README.txt        what each file is, which DLL, trying it on the simulator
#   x86/ x64/         tavrix.dll tavrix.def tavrix.lib libtavrix.dll.a tavrix.exe tavrix-sim.exe
#   include/tavrix.h
#   docs/             api.md windows.md cli.md behaviour.md troubleshooting.md
#                     simulator.md and the pages they link to
#
#   bash scripts/windows_sdk.sh          build the dll and dll64 presets, write
#                                        build/sdk/tavrix-VERSION-windows.zip
#   bash scripts/windows_sdk.sh --from DLL_DIR DLL64_DIR --out DIR
#                                        pack two builds made already into DIR
#
# The zip holds exactly what `cmake --install` of the two builds puts into
# one prefix, at its top level; VERSION is the one in that tree's tavrix.h,
# which the build checks against the project version.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { sed -n '2,19p' "$0" >&2; exit 2; }

dll_dir='' dll64_dir='' out=build/sdk
while [ $# -gt 0 ]; do
    case $1 in
    --from) [ $# -ge 3 ] || usage; dll_dir=$2; dll64_dir=$3; shift 3 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    *) usage ;;
    esac
done

if [ -z "$dll_dir" ]; then
    jobs=$(nproc)
    for preset in dll dll64; do
        echo "[sdk] building the $preset preset"
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j"$jobs" --target tavrix tavrix_cli tavrix-sim >/dev/null
    done
    dll_dir=build/dll dll64_dir=build/dll64
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/stage
rm -rf "$stage"
for build in "$dll_dir" "$dll64_dir"; do
    cmake --install "$build" --prefix "$stage" >/dev/null
done
version=$(sed -n 's/^#define TAVRIX_VERSION_TEXT "\(.*\)"$/\1/p' "$stage/include/tavrix.h")
[ -n "$version" ] || { echo "[sdk] no version in $stage/include/tavrix.h" >&2; exit 1; }
zip=$out/tavrix-$version-windows.zip
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip README.txt x86 x64 include docs)
rm -rf "$stage"
echo "[sdk] wrote $zip"
