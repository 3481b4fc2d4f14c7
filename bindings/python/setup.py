"""The wheel that carries the library: TAVRIX_WHEEL_LIBRARY names the built
libtavrix.so.1 or tavrix.dll, which goes into the package (the DLL into x86/
or x64/ by its own machine field) and gives the wheel its platform tag.
Without it the wheel and the sdist are pure Python, as before."""
import os
import shutil
import struct
import sys
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:  # setuptools 70.1 and later carry bdist_wheel themselves
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:
    try:
        from wheel.bdist_wheel import bdist_wheel
    except ImportError:  # say what to do, rather than "invalid command 'bdist_wheel'"; an sdist still builds
        bdist_wheel = None
        if {"bdist_wheel", "dist_info"} & set(sys.argv):
            raise SystemExit("building the tavrix wheel needs the package 'wheel' beside setuptools: in a "
                             "venv made with --system-site-packages Debian's python3-wheel serves; else pip "
                             "install wheel, or install a built tavrix wheel file (docs/python.md)") from None

LIBRARY = os.environ.get("TAVRIX_WHEEL_LIBRARY", "")
ELF_MACHINE_X86_64 = 62
PE_MACHINE = {0x14C: ("win32", "x86"), 0x8664: ("win_amd64", "x64")}


def library_kind(path):
    """(platform tag, folder inside the package, file name) for the file."""
    data = Path(path).read_bytes()
    if data[:4] == b"\x7fELF":
        machine = struct.unpack_from("<H", data, 18)[0]
        if machine != ELF_MACHINE_X86_64:
            raise SystemExit(f"{path}: ELF machine {machine}, the Linux wheel is for x86-64")
        return "linux_x86_64", "", "libtavrix.so.1"
    if data[:2] == b"MZ":
        header = struct.unpack_from("<I", data, 0x3C)[0]
        machine = struct.unpack_from("<H", data, header + 4)[0]
        if data[header:header + 4] == b"PE\0\0" and machine in PE_MACHINE:
            tag, folder = PE_MACHINE[machine]
            return tag, folder, "tavrix.dll"
    raise SystemExit(f"{path}: neither an x86-64 ELF library nor a 32/64-bit x86 DLL")


KIND = library_kind(LIBRARY) if LIBRARY else None


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        package = Path(self.build_lib) / "tavrix"
        for stale in ("libtavrix.so.1", "x86", "x64"):  # from an earlier build of another kind
            shutil.rmtree(package / stale, ignore_errors=True) if (package / stale).is_dir() \
                else (package / stale).unlink(missing_ok=True)
        if KIND:
            target = Path(self.build_lib) / "tavrix" / KIND[1] / KIND[2]
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(LIBRARY, target)


class DistributionWithLibrary(Distribution):
    def has_ext_modules(self):
        return bool(KIND)  # a binary inside: platlib, not purelib


class WheelWithLibrary(bdist_wheel or build_py):  # registered only when bdist_wheel exists
    def get_tag(self):
        if not KIND:
            return super().get_tag()
        return "py3", "none", KIND[0]  # ctypes only: any Python 3, no ABI


COMMANDS = {"build_py": BuildWithLibrary}
if bdist_wheel:
    COMMANDS["bdist_wheel"] = WheelWithLibrary
setup(distclass=DistributionWithLibrary, cmdclass=COMMANDS)
