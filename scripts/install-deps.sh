#!/usr/bin/env bash
# Installs the Debian packages that building and testing TAVRIX need: the
# native toolchain, the 32-bit and 64-bit Windows cross toolchains, the
# arm64 and armhf Linux cross toolchains with qemu-user, Wine for
# both kinds of program, LLVM's linker for the SDK bundle test, what the
# Python and .NET bindings and the console are tested with, and for the
# Windows build of the console the Debian source of cpp-httplib (its
# single-header form, which the -dev package does not carry). Safe to run
# again: when everything is present it touches nothing (no apt at all).
#
#   bash scripts/install-deps.sh                      install what is missing
#   . scripts/install-deps.sh && tavrix_install_deps  the same, from another script

TAVRIX_PACKAGES=(
    cmake make g++ libcli11-dev googletest libgtest-dev libgmock-dev python3
    util-linux                                   # setpriv, for Wine without CAP_SYS_ADMIN
    g++-mingw-w64-i686-posix mingw-w64-tools     # the 32-bit tavrix.dll and its Windows test programs
    g++-mingw-w64-x86-64-posix                   # the 64-bit tavrix.dll and its Windows test programs
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf  # the arm64 and armhf Linux builds (GoogleTest from googletest's source)
    qemu-user                                    # their tests, run under qemu-aarch64 and qemu-arm
    wine wine32:i386 wine64                      # one prefix runs 32-bit and 64-bit programs
    llvm-14                                      # llvm-dlltool, for the DLLs' import libraries
    lld                                          # lld-link: a host linked the Microsoft way (sdk.bundle)
    clang libclang-rt-14-dev                     # the fuzzers
    pkg-config                                   # the installed-package test
    man-db                                       # the manual page test reads the pages
    dpkg-dev file lintian                        # the Debian packages: dpkg-shlibdeps, CPack's file types, the check
    python3-pytest python3-setuptools python3-wheel python3-pip  # the Python package and its tests
    python3-build python3-venv                   # its wheels, installed into a fresh venv by the tests
    mono-mcs mono-runtime                        # the .NET declarations' tests
    ser2net                                      # network ports through a serial server (raw TCP, RFC 2217)
    libcpp-httplib-dev nlohmann-json3-dev        # the console's HTTP server and JSON
    chromium chromium-driver python3-selenium    # the console's tests in a real browser
)

# Where the Windows build finds cpp-httplib's single header (cmake's
# TAVRIX_HTTPLIB_SOURCE has the same default).
TAVRIX_HTTPLIB_SOURCE=${TAVRIX_HTTPLIB_SOURCE:-/usr/local/src/tavrix-deps/cpp-httplib}

# Prints the packages of TAVRIX_PACKAGES that are not installed.
tavrix_missing_packages() {
    local package
    for package in "${TAVRIX_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed' ||
            echo "$package"
    done
}

# Where apt's sources are read from (a test may point it at a copy).
TAVRIX_APT_ETC=${TAVRIX_APT_ETC:-/etc/apt}

# tavrix_debian_source_entries OUT_DIR: writes the machine's Debian archives
# (those of deb.debian.org, security.debian.org, snapshot.debian.org or a
# mirror's .../debian path, or signed with debian-archive-keyring) as source
# archives into OUT_DIR, in either of apt's layouts: the classic one-line
# "deb [options] URI SUITE COMPONENT..." of sources.list and
# sources.list.d/*.list, and deb822 stanzas ("Types: deb", "URIs: ...") of
# sources.list.d/*.sources. Other archives are left out, since few carry
# sources. Fails with one line when there is none.
tavrix_debian_source_entries() {
    local out=$1 file found=0
    local debian_uri='(://([^/]*[.])?debian[.]org/|/debian(-security|-ports)?/?([[:space:]]|$))'
    for file in "$TAVRIX_APT_ETC/sources.list" "$TAVRIX_APT_ETC"/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk -v debian="$debian_uri" '
            $1 == "deb" && ($0 ~ debian || $0 ~ /debian-archive-keyring/) { $1 = "deb-src"; print }' \
            "$file" >"$out/classic-$(basename "$file")"
    done
    for file in "$TAVRIX_APT_ETC"/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # Stanza by stanza: one switched off (Enabled: no) or without
        # binary archives (Types lacking deb) stays out.
        awk -v debian="$debian_uri" '
            function flush(i) {
                if (n && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && !disabled && (keyring || uris ~ debian)) {
                    for (i = 1; i <= n; i++) print (lines[i] ~ /^Types:/ ? "Types: deb-src" : lines[i])
                    print ""
                }
                n = 0; types = ""; uris = ""; disabled = 0; keyring = 0
            }
            /^[[:space:]]*$/ { flush(); next }
            { lines[++n] = $0 }
            /^Types:/ { types = substr($0, 7) }
            /^URIs:/ { uris = substr($0, 6) " " }
            /^Enabled:[[:space:]]*[Nn][Oo]/ { disabled = 1 }
            /debian-archive-keyring/ { keyring = 1 }
            END { flush() }' \
            "$file" >"$out/$(basename "$file")"
    done
    for file in "$out"/*; do
        [ -s "$file" ] && found=1 || rm -f "$file"
    done
    if [ "$found" -eq 0 ]; then
        echo "[deps] no Debian archive in $TAVRIX_APT_ETC/sources.list, sources.list.d/*.list or *.sources: cannot fetch the source of cpp-httplib (put its httplib.h into $TAVRIX_HTTPLIB_SOURCE)" >&2
        return 1
    fi
}

# The Debian source of the installed libcpp-httplib-dev, fetched with
# apt-get source through the machine's own Debian archives (as deb-src, in a
# private apt state, so that the system's apt setup stays as it is); its
# httplib.h, with Debian's patches applied, goes to TAVRIX_HTTPLIB_SOURCE.
tavrix_httplib_source() {
    [ -f "$TAVRIX_HTTPLIB_SOURCE/httplib.h" ] && return 0
    local version work status=1
    version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev) || return 1
    work=$(mktemp -d) || return 1
    echo "[deps] fetching the source of cpp-httplib $version for the Windows build"
    mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/src"
    if ! tavrix_debian_source_entries "$work/sources.list.d"; then
        rm -rf "$work"
        return 1
    fi
    local apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/sources.list.d"
                       -o "Dir::State::Lists=$work/lists" -o "APT::Sandbox::User=root")
    if apt-get "${apt_options[@]}" update -q &&
        (cd "$work/src" && apt-get "${apt_options[@]}" source -q "cpp-httplib=$version"); then
        local header
        header=$(find "$work/src" -mindepth 2 -maxdepth 2 -name httplib.h | head -n 1)
        if [ -n "$header" ]; then
            mkdir -p "$TAVRIX_HTTPLIB_SOURCE" &&
                cp "$header" "$(dirname "$header")/LICENSE" "$TAVRIX_HTTPLIB_SOURCE/" &&
                echo "$version" >"$TAVRIX_HTTPLIB_SOURCE/VERSION" && status=0
        fi
    fi
    rm -rf "$work"
    [ "$status" -eq 0 ] ||
        echo "[deps] could not fetch the source of cpp-httplib $version from the Debian archives of $TAVRIX_APT_ETC" >&2
    return "$status"
}

tavrix_install_deps() {
    local missing
    missing=$(tavrix_missing_packages)
    if [ -z "$missing" ]; then
        echo "[deps] every package is installed"
        tavrix_httplib_source
        return
    fi
    echo "[deps] installing:" $missing
    if [ "$(id -u)" -ne 0 ]; then
        echo "[deps] run as root (or install these packages yourself)" >&2
        return 1
    fi
    # wine32 is an i386 package.
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 || return 1
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || return 1
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing || return 1
    missing=$(tavrix_missing_packages)
    if [ -n "$missing" ]; then
        echo "[deps] still missing after apt-get:" $missing >&2
        return 1
    fi
    tavrix_httplib_source
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    tavrix_install_deps
fi
