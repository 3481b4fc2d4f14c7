#!/usr/bin/env bash
# Runs the import-library host under Wine in a private prefix.
set -euo pipefail
dll_dir=$1
prefix=$2
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cp "$dll_dir/linked_host.exe" "$dll_dir/tavrix.dll" "$work/"
cd "$work"
wine linked_host.exe
