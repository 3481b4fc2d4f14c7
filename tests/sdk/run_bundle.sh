#!/usr/bin/env bash
# The Windows SDK bundle as a host developer gets it. Packs the two DLL
# builds with scripts/windows_sdk.sh, unpacks the zip into an empty folder
# and checks its tree; then, for each arch, builds two hosts from the
# unpacked tree alone and runs them under Wine (one prefix for both arches)
# against a simulated reader on COM1:
#   sdk_host.c    C with mingw, against libtavrix.dll.a
#   nocrt_host.cpp  C++ with no C runtime, clang for Microsoft's ABI,
#                   lld-link against tavrix.lib (and a kernel32.lib for its
#                   three imports)
# Then it follows README.txt's steps with the bundle's own simulator,
# tavrix-sim.exe on TCP, as a developer without a reader would.
#
#   run_bundle.sh SOURCE_DIR VERSION DLL_DIR DLL64_DIR SIMULATOR WORK_DIR
set -u
[ $# -eq 6 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
source_dir=$1 version=$2 dll_dir=$3 dll64_dir=$4 sim=$5 work=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$source_dir/tests/e2e_wine/wine_lib.sh"

status=0
fail() { echo "FAIL $*"; status=1; }
ok() { echo "ok   $*"; }

tool() {
    local name
    for name in "$@"; do
        command -v "$name" >/dev/null && { command -v "$name"; return 0; }
    done
    wine_say "none of $* is installed"
    return 1
}
clang=$(tool clang clang-14) && lld_link=$(tool lld-link lld-link-14) &&
    dlltool=$(tool llvm-dlltool llvm-dlltool-14) || exit 1
[ -x "$sim" ] || { wine_say "missing simulator $sim: build the native preset first"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The zip, and the tree it unpacks to in an empty folder (Python's own zip
# reader, not the tool that wrote it).
bash "$source_dir/scripts/windows_sdk.sh" --from "$dll_dir" "$dll64_dir" --out "$work/zip" || exit 1
zip=$work/zip/tavrix-$version-windows.zip
[ -f "$zip" ] || { fail "no $zip: $(ls "$work/zip")"; exit 1; }
sdk=$work/unpacked
mkdir "$sdk"
python3 -m zipfile -e "$zip" "$sdk" || { fail "cannot unpack $zip"; exit 1; }
expected='README.txt
include/tavrix.h'
# The pages a Windows developer starts from, and the ones they link to.
for doc in api.md windows.md cli.md behaviour.md troubleshooting.md simulator.md console.md console.png benchmarks.md; do
    expected+=$'\n'"docs/$doc"
done
for arch in x64 x86; do
    for file in libtavrix.dll.a tavrix.def tavrix.dll tavrix.exe tavrix.lib tavrix-sim.exe; do
        expected+=$'\n'"$arch/$file"
    done
done
found=$(cd "$sdk" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$found" = "$(echo "$expected" | LC_ALL=C sort)" ]; then
    ok "tavrix-$version-windows.zip holds README.txt, x86/, x64/, include/tavrix.h and docs/, nothing else"
else
    fail "the zip holds: $(echo $found)"
fi
if broken=$(python3 "$here/check_links.py" "$sdk"); then
    ok "every link of the docs and of README.txt leads to a file of the bundle"
else
    fail "broken links in the bundle:"$'\n'"$broken"
fi
if tr -d '\r' <"$sdk/README.txt" | head -1 | grep -qx "TAVRIX $version for Windows" && grep -q $'\r$' "$sdk/README.txt"; then
    ok "README.txt names version $version, with Windows line ends"
else
    fail "README.txt does not begin with \"TAVRIX $version for Windows\" or has no CR LF line ends"
fi
for arch in x86 x64; do
    for file in tavrix.dll tavrix.exe tavrix-sim.exe; do
        got=$(wine_pe_arch "$sdk/$arch/$file")
        [ "$got" = "$arch" ] || fail "$arch/$file is $got"
    done
done

# The hosts, built from the unpacked tree alone.
build_hosts() {
    local arch=$1 app=$work/app/$1 mingw target machine k32
    case $arch in
    x86) mingw=i686-w64-mingw32-gcc-posix target=i686-pc-windows-msvc machine=i386
         k32=$'GetStdHandle@4\nWriteFile@20\nExitProcess@4' ;;
    x64) mingw=x86_64-w64-mingw32-gcc-posix target=x86_64-pc-windows-msvc machine=i386:x86-64
         k32=$'GetStdHandle\nWriteFile\nExitProcess' ;;
    esac
    mkdir -p "$app"
    cp "$sdk/$arch/tavrix.dll" "$app/"
    "$mingw" -std=c99 -Wall -Wextra -Werror -I"$sdk/include" "$here/sdk_host.c" "$sdk/$arch/libtavrix.dll.a" \
        -lversion -static-libgcc -o "$app/sdk_host.exe" || { fail "$arch: mingw cannot build sdk_host.c"; return; }
    ok "$arch: sdk_host.c built with mingw against libtavrix.dll.a"
    printf 'LIBRARY kernel32.dll\nEXPORTS\n%s\n' "$k32" >"$work/kernel32-$arch.def"
    "$dlltool" -m "$machine" -k -d "$work/kernel32-$arch.def" -l "$work/kernel32-$arch.lib" &&
        "$clang" --target="$target" -x c++ -std=c++17 -ffreestanding -fno-builtin -fno-exceptions -fno-rtti -O1 \
            -Wall -Wextra -Werror -I"$sdk/include" -c "$here/nocrt_host.cpp" -o "$work/nocrt_host-$arch.obj" &&
        "$lld_link" /nologo /entry:host_start /subsystem:console /nodefaultlib /out:"$app/nocrt_host.exe" \
            "$work/nocrt_host-$arch.obj" "$sdk/$arch/tavrix.lib" "$work/kernel32-$arch.lib" ||
        { fail "$arch: lld-link cannot link nocrt_host.cpp against tavrix.lib"; return; }
    ok "$arch: nocrt_host.cpp linked with lld-link against tavrix.lib"
}
build_hosts x86
build_hosts x64

# One prefix, one simulated reader on COM1, both arches.
trap stop_started EXIT
ports=$work/ports
mkdir -p "$ports"
wine_create_prefix "$work/prefix" && wine_map_ports "COM1=$ports/reader.link" &&
    start_simulator reader "$work/sim.out" "$sim" --link "$ports/reader.link" --card 4442 ||
    { fail "cannot set up Wine and the simulator"; exit 1; }
for arch in x86 x64; do
    for host in sdk_host nocrt_host; do
        program=$work/app/$arch/$host.exe
        [ -f "$program" ] || continue
        echo "== $arch/$host.exe"
        if (cd "$work/app/$arch" && timeout 120 "${WINE_NO_ADMIN[@]}" wine "./$host.exe" | tr -d '\r'; exit "${PIPESTATUS[0]}"); then
            ok "$arch/$host.exe ran against the simulator"
        else
            fail "$arch/$host.exe"
        fi
    done
done

# README.txt's steps against tavrix-sim.exe, as written, on ports free now
# in place of its 7000 and 7001.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
reader_port=$(free_port) control_port=$(free_port)
# step LINE: one of its command lines as arguments, one per NUL (a
# backslash in a Windows path is a folder, not an escape).
step() {
    python3 -c 'import shlex, sys; print("\0".join(shlex.split(sys.argv[1].replace("\\", "/"))), end="\0")' \
        "$(sed -e "s/:7000/:$reader_port/g" -e "s/:7001/:$control_port/g" <<<"$1")"
}
steps=$(tr -d '\r' <"$sdk/README.txt" | sed -n '/^Trying it against the simulated reader/,/^docs.simulator.md/p' |
    sed -n 's/^  //p')
[ "$(wc -l <<<"$steps")" -ge 6 ] || fail "README.txt's simulator steps are not where this test looks: $steps"
ran=0
while IFS= read -r line; do
    mapfile -d '' words < <(step "$line")
    case ${words[0]} in
    set) export "${words[1]}"; continue ;;
    x64/*) ;;
    *) fail "README.txt step not understood: $line"; continue ;;
    esac
    program=$sdk/${words[0]}
    if [ "${words[1]}" = --listen ]; then
        start_simulator sim.exe "$work/sim-exe.out" wine_run wine "$program" "${words[@]:1}" ||
            { fail "README.txt's simulator did not start: $line"; break; }
        continue
    fi
    if answer=$(cd "$work" && timeout 120 "${WINE_NO_ADMIN[@]}" wine "$program" "${words[@]:1}" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}"); then
        ok "README.txt: $line"
        ran=$((ran + 1))
    else
        fail "README.txt: $line: $answer"
    fi
done <<<"$steps"
[ "$ran" -ge 4 ] || fail "README.txt: only $ran of its steps ran"
unset TAVRIX_COM1
stop_started
trap - EXIT
[ "$status" -eq 0 ] && echo "the SDK bundle serves both arches" || echo "simulator output: $work/sim.out*"
exit "$status"
