#!/usr/bin/env bash
# Runs the bridge host under Wine with a whole companion beside tavrix.dll,
# with one lacking an entry, with none beside it but one planted in the
# host's current directory, and with one in the system folder as well as the
# planted one. The companion loader's test program runs in those two. Then
# with tavrix.dll and its companion in a folder other than the host's, which
# the host makes from the files in store/: a short path, the longest path,
# one a character longer, and a path of tavrix.dll beyond the longest.
#
#   run_bridge.sh x86|x64 DLL_DIR PREFIX
set -euo pipefail
arch=$1
dll_dir=$2
prefix=$3
. "$(dirname "$0")/../e2e_wine/wine_lib.sh"
for file in tavrix.dll bridge_host.exe companion/full/tavother.dll; do
  found=$(wine_pe_arch "$dll_dir/$file")
  [ "$found" = "$arch" ] || { echo "$dll_dir/$file is $found, not $arch" >&2; exit 1; }
done
wine_use_prefix "$prefix"
work=$(mktemp -d)
# The prefix is kept between runs: a companion put in its system folder must
# not outlive the case that put it there.
remove_system_companion() {
  rm -f "$prefix/drive_c/windows/system32/tavother.dll" "$prefix/drive_c/windows/syswow64/tavother.dll"
}
trap 'wine_stop_server; remove_system_companion; rm -rf "$work"' EXIT
status=0
for kind in full partial none system apart apart-longest apart-too-long apart-beyond; do
  remove_system_companion
  mkdir -p "$work/$kind/app" "$work/$kind/cwd"
  cp "$dll_dir/bridge_host.exe" "$dll_dir/companion_loader_test.exe" "$work/$kind/app/"
  case $kind in
    apart*)
      mkdir -p "$work/$kind/store"
      cp "$dll_dir/tavrix.dll" "$dll_dir/companion/full/tavother.dll" "$work/$kind/store/"
      ;;
    *) cp "$dll_dir/tavrix.dll" "$work/$kind/app/" ;;
  esac
  case $kind in
    full|partial) cp "$dll_dir/companion/$kind/tavother.dll" "$work/$kind/app/" ;;
    none) cp "$dll_dir/companion/full/tavother.dll" "$work/$kind/cwd/" ;;
    system)
      cp "$dll_dir/companion/full/tavother.dll" "$work/$kind/cwd/"
      # A 64-bit program's system folder is system32; a 32-bit program's is
      # syswow64 where the prefix also runs 64-bit programs, else system32.
      windows=$prefix/drive_c/windows
      system_dir=$windows/system32
      if [ "$arch" = x86 ] && [ -d "$windows/syswow64" ]; then system_dir=$windows/syswow64; fi
      cp "$dll_dir/companion/full/tavother.dll" "$system_dir/"
      ;;
  esac
  echo "== companion: $kind"
  (cd "$work/$kind/cwd" && wine_run wine ../app/bridge_host.exe "$kind") || status=1
  case $kind in
    none|system)
      echo "== companion loader: $kind"
      (cd "$work/$kind/cwd" && wine_run wine ../app/companion_loader_test.exe "$kind") || status=1
      ;;
  esac
done
exit $status
