#!/usr/bin/env bash
# The Debian packages of a cross build (arm64, armhf) as far as this machine
# can take them without installing a foreign arch: writes them (cpack, as the
# target `package` does), checks them with lintian, their arch, dependencies
# and contents, the arch of every program and library in them, then runs the
# packaged tool and simulator from the unpacked files under the emulator:
# the tool writes to a card of the build machine's simulator and reads it
# back.
#
#   check_cross_packages.sh BUILD_DIR WORK_DIR CPACK VERSION LIBDIR DEB_ARCH HOST_SIM EMULATOR...
set -euo pipefail
build=$1 work=$2 cpack=$3 version=$4 libdir=$5 arch=$6 host_sim=$7
shift 7
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/package_lib.sh"

for program in dpkg-deb lintian readelf; do
    command -v "$program" >/dev/null || fail "$program is missing (scripts/install-deps.sh installs it)"
done
# What readelf says of a program or library built for the arch.
case $arch in
    arm64) machine='AArch64' flags='' ;;
    armhf) machine='ARM' flags='hard-float ABI' ;;
    *) fail "no ELF machine known for the Debian arch $arch" ;;
esac

make_packages "$build" "$work" "$cpack" "$version" "$arch"
field() { dpkg-deb -f "$work/debs/$1_${version}"-*"_${arch}.deb" "$2"; }

echo "== arch and dependencies"
for package in "${packages[@]}"; do
    expect_equal "$package Architecture" "$(field "$package" Architecture)" "$arch"
    # The cross libc's own package names carry an arch qualifier
    # (libc6:arm64); a package of that arch names them plainly.
    depends=$(field "$package" Depends)
    [[ $depends != *:* ]] || fail "$package Depends has an arch qualifier: $depends"
done
while read -r package name pattern; do
    expect_match "$package $name" "$(field "$package" "$name")" "$pattern"
done <<EOF
libtavrix1    Depends  (^|, )libc6 \(>= [^)]+\)
libtavrix-dev Depends  (^|, )libtavrix1 \(= $revision_re\)(,|$)
tavrix-tools  Depends  (^|, )libtavrix1 \(>= $revision_re\)(,|$)
tavrix-tools  Depends  (^|, )libc6 \(>= [^)]+\)
tavrix-tools  Depends  (^|, )libstdc\+\+6( |,|$)
EOF
expect_equal "libtavrix1 shlibs" \
    "$(dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xO ./shlibs)" "libtavrix 1 libtavrix1 (>= $revision)"

echo "== contents"
root=$work/root
for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$root"
    # Only what the components install, under /usr.
    dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' &&
        fail "${deb##*/} holds files outside /usr"
done
for path in usr/$libdir/libtavrix.so.1 usr/bin/tavrix usr/bin/tavrix-sim \
    usr/share/man/man1/tavrix.1.gz usr/share/man/man1/tavrix-sim.1.gz \
    usr/include/tavrix.h usr/$libdir/libtavrix.so usr/$libdir/pkgconfig/tavrix.pc \
    usr/$libdir/cmake/tavrix/tavrixConfig.cmake; do
    [ -e "$root/$path" ] || fail "not packed: /$path"
done
for binary in usr/$libdir/libtavrix.so.1 usr/bin/tavrix usr/bin/tavrix-sim; do
    header=$(readelf -h "$root/$binary")
    expect_match "/$binary machine" "$header" "Machine: +$machine\$"
    [ -z "$flags" ] || expect_match "/$binary flags" "$header" "Flags: .*$flags"
done

echo "== the packed programs under the emulator"
run() { "${emulator[@]}" -E "LD_LIBRARY_PATH=$root/usr/$libdir" "$@"; }
expect_equal "tavrix --version" "$(run "$root/usr/bin/tavrix" --version)" "tavrix $version"
expect_match "tavrix-sim --version" "$(run "$root/usr/bin/tavrix-sim" --version)" "^tavrix-sim $version\$"
device=$work/reader.link
"$host_sim" --link "$device" --card 4442 >"$work/sim.out" 2>"$work/sim.err" </dev/null &
sim_pid=$!
trap 'kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^ready ' "$work/sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err" >&2; fail "$host_sim did not start"; }
    sleep 0.1
done
grep -q '^ready ' "$work/sim.out" || fail "$host_sim is not ready"
run -E "TAVRIX_COM1=$device" "$root/usr/bin/tavrix" --port 1 write 0x40 'DE AD BE EF' --code FFFFFF --verify ||
    fail "the packed tool's write"
expect_match "the packed tool reads back" \
    "$(run -E "TAVRIX_COM1=$device" "$root/usr/bin/tavrix" --port 1 read 0x40 4)" "DE AD BE EF"
echo "ok"
