#!/usr/bin/env python3
"""Checks the version resource of the Windows files of one DLL build, as the
toolchain's resource compiler reads it back out of each file: file and
product version, the version texts, the description naming the arch and the
original file name.

    check_resources.py --arch x86|x64 --version 1.2.3 FILE..."""
import argparse
import re
import subprocess
import sys
from pathlib import Path

WINDRES = {"x86": "i686-w64-mingw32-windres", "x64": "x86_64-w64-mingw32-windres"}
BITS = {"x86": "32-bit", "x64": "64-bit"}
# FILETYPE: VFT_APP for a program, VFT_DLL for a library.
FILE_TYPES = {".exe": 0x1, ".dll": 0x2}


def resource_text(arch, path):
    """The file's resources as resource script, or None without any."""
    run = subprocess.run([WINDRES[arch], "-i", str(path), "-O", "rc"], capture_output=True, text=True)
    return run.stdout if run.returncode == 0 and "VERSIONINFO" in run.stdout else None


def problems(arch, version, path):
    text = resource_text(arch, path)
    if text is None:
        return ["no version resource"]
    found = []
    numbers = ", ".join(version.split(".")) + ", 0"
    for field in ("FILEVERSION", "PRODUCTVERSION"):
        m = re.search(rf"^\s*{field} (.*)$", text, re.M)
        if not m or m.group(1).strip() != numbers:
            found.append(f"{field} is {m.group(1).strip() if m else 'missing'}, not {numbers}")
    m = re.search(r"^\s*FILETYPE (\S+)", text, re.M)
    want_type = FILE_TYPES[path.suffix.lower()]
    if not m or int(m.group(1), 0) != want_type:
        found.append(f"FILETYPE is {m.group(1) if m else 'missing'}, not {want_type:#x}")
    values = dict(re.findall(r'VALUE "([^"]+)", "([^"]*)"', text))
    wanted = {"FileVersion": version, "ProductVersion": version, "OriginalFilename": path.name,
              "ProductName": "TAVRIX"}
    for key, want in wanted.items():
        if values.get(key) != want:
            found.append(f"{key} is {values.get(key)!r}, not {want!r}")
    description = values.get("FileDescription", "")
    if not description.endswith(f"({BITS[arch]})"):
        found.append(f"FileDescription {description!r} does not end in ({BITS[arch]})")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--arch", choices=sorted(WINDRES), required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("files", nargs="+", type=Path)
    args = parser.parse_args()
    failed = 0
    for path in args.files:
        found = problems(args.arch, args.version, path) if path.is_file() else ["missing: build its preset"]
        for problem in found:
            print(f"FAIL {path}: {problem}")
        if not found:
            print(f"ok   {path}: version {args.version}, {BITS[args.arch]}, {path.name}")
        failed += bool(found)
    print(f"{len(args.files) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
