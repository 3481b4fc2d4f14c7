#!/usr/bin/env bash
# Installs the Debian packages that building and testing TAVRIX need: the
# native toolchain, the 32-bit Windows cross toolchain, Wine, and what the
# Python and .NET bindings are tested with. Safe to run again: when
# everything is present it touches nothing (no apt at all).
#
#   bash scripts/install-deps.sh                      install what is missing
#   . scripts/install-deps.sh && tavrix_install_deps  the same, from another script

TAVRIX_PACKAGES=(
    cmake make g++ libcli11-dev googletest libgtest-dev libgmock-dev python3
    util-linux                                   # setpriv, for Wine without CAP_SYS_ADMIN
    g++-mingw-w64-i686-posix mingw-w64-tools     # tavrix.dll and the Windows test programs
    wine wine32:i386
    llvm-14                                      # llvm-dlltool, for the DLL's import library
    clang libclang-rt-14-dev                     # the fuzzers
    pkg-config                                   # the installed-package test
    help2man                                     # the programs' manual pages
    dpkg-dev file lintian                        # the Debian packages: dpkg-shlibdeps, CPack's file types, the check
    python3-pytest python3-setuptools python3-wheel python3-pip  # the Python package and its tests
    mono-mcs mono-runtime                        # the .NET declarations' tests
)

# Prints the packages of TAVRIX_PACKAGES that are not installed.
tavrix_missing_packages() {
    local package
    for package in "${TAVRIX_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed' ||
            echo "$package"
    done
}

tavrix_install_deps() {
    local missing
    missing=$(tavrix_missing_packages)
    if [ -z "$missing" ]; then
        echo "[deps] every package is installed"
        return 0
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
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    tavrix_install_deps
fi
