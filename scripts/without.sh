#!/usr/bin/env bash
# Runs a command on this machine as if some Debian packages were not
# installed: in a mount namespace of its own (root), every file of theirs is
# covered by an empty, non-executable file and every Python module folder of
# theirs by an empty folder. Nothing is removed, and nothing outside the
# command sees the change.
#
#   bash scripts/without.sh PACKAGE... -- COMMAND...
#
# e.g. a plain build with only the native build's packages:
#   bash scripts/without.sh wine wine32:i386 wine64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
#       lld mono-mcs mono-runtime chromium chromium-driver python3-selenium python3-pytest -- \
#       bash -c 'cmake -S . -B b && cmake --build b -j8 && ctest --test-dir b -j8'
set -euo pipefail
packages=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do packages+=("$1"); shift; done
[ $# -gt 1 ] || { echo "usage: without.sh PACKAGE... -- COMMAND..." >&2; exit 2; }
shift
[ "$(id -u)" -eq 0 ] || { echo "without.sh: hiding packages needs root (a mount namespace)" >&2; exit 2; }

if [ -z "${TAVRIX_WITHOUT_INSIDE:-}" ]; then
    export TAVRIX_WITHOUT_INSIDE=1
    exec unshare --mount --propagation private bash "$0" "${packages[@]}" -- "$@"
fi
cover=$(mktemp -d)
chmod 0755 "$cover"
: >"$cover/file" && chmod 0644 "$cover/file"
mkdir "$cover/folder"
# An empty folder would still import, as a namespace package.
echo 'raise ImportError("hidden by scripts/without.sh")' >"$cover/folder/__init__.py"
for package in "${packages[@]}"; do
    dpkg-query -W "$package" >/dev/null 2>&1 || { echo "without.sh: $package is not installed" >&2; exit 2; }
    covered=""  # the module folder covered last; dpkg -L lists its files after it
    while IFS= read -r path; do
        if [ -n "$covered" ] && [[ $path == "$covered"/* ]]; then
            continue
        elif [[ $path =~ ^/usr/lib/python3/dist-packages/[^/]+$ ]] && [ -d "$path" ] && [ ! -L "$path" ]; then
            mount --bind "$cover/folder" "$path"
            covered=$path
        elif [ -f "$path" ] && [ ! -L "$path" ]; then
            mount --bind "$cover/file" "$path"
        fi
    done < <(dpkg -L "$package")
done
unset TAVRIX_WITHOUT_INSIDE
exec "$@"
