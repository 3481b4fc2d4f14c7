#!/usr/bin/env bash
# Runs the import-library host under Wine in a private prefix.
set -euo pipefail
dll_dir=$1
. "$(dirname "$0")/../e2e_wine/wine_lib.sh"
wine_use_prefix "$2"
work=$(mktemp -d)
trap 'wine_stop_server; rm -rf "$work"' EXIT
cp "$dll_dir/linked_host.exe" "$dll_dir/tavrix.dll" "$work/"
cd "$work"
wine_run wine linked_host.exe
