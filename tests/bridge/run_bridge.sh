#!/usr/bin/env bash
# Runs the bridge host under Wine with a whole companion beside tavrix.dll,
# with one lacking an entry, and with none beside it but one planted in the
# host's current directory.
set -euo pipefail
dll_dir=$1
prefix=$2
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
status=0
for kind in full partial none; do
  mkdir -p "$work/$kind/app" "$work/$kind/cwd"
  cp "$dll_dir/bridge_host.exe" "$dll_dir/tavrix.dll" "$work/$kind/app/"
  case $kind in
    full|partial) cp "$dll_dir/companion/$kind/tavother.dll" "$work/$kind/app/" ;;
    none) cp "$dll_dir/companion/full/tavother.dll" "$work/$kind/cwd/" ;;
  esac
  echo "== companion: $kind"
  (cd "$work/$kind/cwd" && wine ../app/bridge_host.exe "$kind") || status=1
done
exit $status
