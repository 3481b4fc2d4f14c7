#!/usr/bin/env bash
# The Debian packages as a user gets them: writes them from this build
# (cpack, as the target `package` does), checks them with lintian and their
# dependencies, installs them with dpkg, runs the installed tool, builds a C
# host with pkg-config and one with find_package against the installed
# development package, runs them against the installed simulator, then
# removes and purges the packages and shows that nothing of them is left.
#
#   check_packages.sh BUILD_DIR WORK_DIR CMAKE CPACK VERSION LIBDIR C_COMPILER CONSUMER PORT_STEM
#
# It changes the machine, so it needs root (dpkg -i) and refuses to run while
# any of the packages is installed already; as another user it exits 77,
# which ctest reports as skipped.
set -euo pipefail
build=$1 work=$2 cmake=$3 cpack=$4 version=$5 libdir=$6 cc=$7 consumer=$8 stem=$9
here=$(cd "$(dirname "$0")" && pwd)
. "$here/package_lib.sh"
installed_status() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true; }

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing the packages needs root (dpkg -i); run ctest as root"
    exit 77
fi
for program in dpkg dpkg-deb dpkg-query lintian pkg-config ldconfig; do
    command -v "$program" >/dev/null || fail "$program is missing (scripts/install-deps.sh installs it)"
done
for package in "${packages[@]}"; do
    status=$(installed_status "$package")
    case $status in
        "" | "unknown ok not-installed" | "deinstall ok not-installed" | "purge ok not-installed") ;;
        *) fail "$package is on this machine already ($status): remove it first (dpkg --purge ${packages[*]})" ;;
    esac
done

arch=$(dpkg --print-architecture)
make_packages "$build" "$work" "$cpack" "$version" "$arch"
field() { dpkg-deb -f "$work/debs/$1_${version}"-*"_${arch}.deb" "$2"; }

echo "== dependencies"
# PACKAGE FIELD REGEX: a control field of a package. dpkg-shlibdeps gives the
# C library and the C++ runtime; the library's shlibs file gives programs
# built against it their lower bound.
while read -r package name pattern; do
    expect_match "$package $name" "$(field "$package" "$name")" "$pattern"
done <<EOF
libtavrix1    Depends  (^|, )libc6 \(>= [^)]+\)
libtavrix-dev Depends  (^|, )libtavrix1 \(= $revision_re\)(,|$)
tavrix-tools  Depends  (^|, )libtavrix1 \(>= $revision_re\)(,|$)
tavrix-tools  Depends  (^|, )libc6 \(>= [^)]+\)
tavrix-tools  Depends  (^|, )libstdc\+\+6 \(>= [^)]+\)
tavrix-tools  Depends  (^|, )libgcc-s1 \(>= [^)]+\)
tavrix-tools  Depends  (^|, )libcpp-httplib[0-9.]+ \(>= [^)]+\)
EOF
# The library's description names the ports of the build's stem.
stem_re=$(sed 's/[.+~]/\\&/g' <<<"$stem")
expect_match "libtavrix1 Description" "$(field libtavrix1 Description)" "\(COM1 to COM8 are ${stem_re}0 to ${stem_re}7\)"
expect_equal "libtavrix1 shlibs" \
    "$(dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xO ./shlibs)" "libtavrix 1 libtavrix1 (>= $revision)"

# From here on the packages are on the machine: whatever happens, they go.
stop_sim() { :; }
cleanup() {
    stop_sim
    dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
}
trap cleanup EXIT

echo "== install"
dpkg -i "${debs[@]}"
for package in "${packages[@]}"; do
    expect_equal "$package status" "$(installed_status "$package")" "install ok installed"
    dpkg -L "$package" >"$work/$package.files"
done
for path in /usr/$libdir/libtavrix.so.1 /usr/bin/tavrix /usr/bin/tavrix-sim \
    /usr/share/man/man1/tavrix.1.gz /usr/share/man/man1/tavrix-sim.1.gz \
    /usr/include/tavrix.h /usr/$libdir/libtavrix.so /usr/$libdir/pkgconfig/tavrix.pc \
    /usr/$libdir/cmake/tavrix/tavrixConfig.cmake; do
    [ -e "$path" ] || fail "not installed: $path"
done
# The public header alone: the protocol table and the frame text header are
# the tree's own.
expect_equal "installed headers" "$(cat "$work"/*.files | grep '^/usr/include/.' | sort -u)" /usr/include/tavrix.h
for package in "${packages[@]}"; do
    for doc in copyright changelog.Debian.gz; do
        [ -f "/usr/share/doc/$package/$doc" ] || fail "$package has no /usr/share/doc/$package/$doc"
    done
done
# The ldconfig trigger ran, and the tool loads the installed library (with
# /lib a link to /usr/lib, the loader may name either).
installed_library="libtavrix\.so\.1 .*=> (/usr)?/$libdir/libtavrix\.so\.1"
library_lines() { grep libtavrix || true; }
expect_match "ldconfig cache" "$(ldconfig -p | library_lines)" "$installed_library\$"
expect_match "tool's library" "$(ldd /usr/bin/tavrix | library_lines)" "$installed_library "
expect_equal "tavrix --version" "$(PATH=/usr/bin:/bin tavrix --version)" "tavrix $version"

echo "== hosts built against the installed package"
unset PKG_CONFIG_PATH
expect_equal "pkg-config finds" "$(pkg-config --variable=pcfiledir tavrix)" "/usr/$libdir/pkgconfig"
# shellcheck disable=SC2046  # the flags are words
"$cc" "$here/host.c" $(pkg-config --cflags --libs tavrix) -o "$work/host"
expect_match "host's library" "$(ldd "$work/host" | library_lines)" "$installed_library "
"$cmake" -S "$consumer" -B "$work/consumer" -DCMAKE_C_COMPILER="$cc" >"$work/consumer.log" 2>&1 &&
    "$cmake" --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log" >&2; fail "find_package(tavrix) host"; }
expect_equal "find_package host" "$("$work/consumer/consumer")" "consumer ok $version"

echo "== against the installed simulator"
# The installed library opens /dev/ttyS0 to /dev/ttyS7 unless TAVRIX_COMn
# names another device: COM1 is the simulator's pty, linked in the work folder.
device=$work/reader.link
/usr/bin/tavrix-sim --link "$device" --card 4442 >"$work/sim.out" 2>"$work/sim.err" </dev/null &
sim_pid=$!
stop_sim() {
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
}
for _ in $(seq 100); do
    grep -q '^ready ' "$work/sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err" >&2; fail "tavrix-sim did not start"; }
    sleep 0.1
done
grep -q '^ready ' "$work/sim.out" || fail "tavrix-sim is not ready"
export TAVRIX_COM1=$device
# The installed tool writes, the host reads back through the same library.
/usr/bin/tavrix --port 1 write 0x40 'DE AD BE EF' --code FFFFFF --verify
expect_equal "host reads COM1" "$("$work/host" 1 0x40 4)" "DE AD BE EF"
unset TAVRIX_COM1
stop_sim
stop_sim() { :; }

echo "== remove and purge"
dpkg -r "${packages[@]}"
# What dpkg keeps after a removal (the package's state, for its postrm).
for package in "${packages[@]}"; do
    [ "$(installed_status "$package")" != "deinstall ok config-files" ] || dpkg --purge "$package"
done
trap - EXIT
for package in "${packages[@]}"; do
    expect_match "$package after purge" "$(installed_status "$package")" '^$|not-installed$'
    listed=$(dpkg -L "$package" 2>/dev/null || true)
    expect_equal "dpkg -L $package after purge" "$listed" ""
    # Every file of the package is gone; a folder may stay only while other
    # packages' files are in it.
    while read -r path; do
        if [ -d "$path" ] && [ ! -L "$path" ]; then
            # Another package's folder (pkgconf's /usr/lib/pkgconfig) may be empty.
            [ -n "$(ls -A "$path")" ] || dpkg -S "$path" >/dev/null 2>&1 ||
                fail "$package left the empty folder $path"
        elif [ -e "$path" ] || [ -L "$path" ]; then
            fail "$package left $path"
        fi
    done <"$work/$package.files"
done
leftover=$(compgen -G "/usr/$libdir/libtavrix*" || true)
expect_equal "/usr/$libdir/libtavrix* after purge" "$leftover" ""
if ldconfig -p | grep -q libtavrix; then fail "the ldconfig cache still names libtavrix"; fi
echo "packages built, checked, installed, used and removed: ${debs[*]##*/}"
