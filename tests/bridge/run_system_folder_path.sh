#!/usr/bin/env bash
# Runs the companion loader's system folder test (the DLL build's
# system_folder_path_test.exe, of the given arch) under Wine in a private
# prefix.
#
#   run_system_folder_path.sh x86|x64 DLL_DIR PREFIX
set -euo pipefail
arch=$1
dll_dir=$2
. "$(dirname "$0")/../e2e_wine/wine_lib.sh"
found=$(wine_pe_arch "$dll_dir/system_folder_path_test.exe")
[ "$found" = "$arch" ] || { echo "$dll_dir/system_folder_path_test.exe is $found, not $arch" >&2; exit 1; }
wine_use_prefix "$3"
work=$(mktemp -d)
trap 'wine_stop_server; rm -rf "$work"' EXIT
cp "$dll_dir/system_folder_path_test.exe" "$work/"
cd "$work"
wine_run wine system_folder_path_test.exe
