# Sourced by check_packages.sh and check_cross_packages.sh: the checks'
# words and the packages written from a build and put through lintian.
packages=(libtavrix1 libtavrix-dev tavrix-tools)

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# expect_equal WHAT ACTUAL EXPECTED
expect_equal() { [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"; }
# expect_match WHAT TEXT EXTENDED_REGEX
expect_match() { grep -Eq -- "$3" <<<"$2" || fail "$1: '$2' does not match '$3'"; }

# make_packages BUILD WORK CPACK VERSION ARCH: writes the packages of BUILD
# into WORK/debs (emptied first), one of each for ARCH, and checks them with
# lintian. Sets debs (their paths, in the order of packages), revision (the
# Debian version of the library's package) and revision_re (it as a regex).
make_packages() {
    local build=$1 work=$2 cpack=$3 version=$4 arch=$5 package found
    rm -rf "$work"
    mkdir -p "$work"
    echo "== packages"
    "$cpack" --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack"; }
    debs=()
    for package in "${packages[@]}"; do
        found=("$work/debs/${package}_${version}"-*"_${arch}.deb")
        [ -f "${found[0]}" ] && [ "${#found[@]}" -eq 1 ] || fail "no single ${package}_${version}-*_${arch}.deb"
        debs+=("${found[0]}")
        echo "${found[0]##*/}"
    done
    revision=$(dpkg-deb -f "${debs[0]}" Version)
    revision_re=$(sed 's/[.+~]/\\&/g' <<<"$revision")
    echo "== lintian"
    lintian --fail-on error "${debs[@]}" || fail "lintian reports errors"
}
