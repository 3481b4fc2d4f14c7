#!/usr/bin/env bash
# Runs the DLL build's line settings test under Wine in a private prefix.
#
#   run_line_settings.sh DLL_DIR PREFIX
set -euo pipefail
dll_dir=$1
. "$(dirname "$0")/../e2e_wine/wine_lib.sh"
wine_use_prefix "$2"
work=$(mktemp -d)
trap 'wine_stop_server; rm -rf "$work"' EXIT
cp "$dll_dir/line_settings_test.exe" "$work/"
cd "$work"
wine_run wine line_settings_test.exe
