"""Which file the package loads as the library."""
import os
import subprocess
import sys
from pathlib import Path

import pytest
from tavrix import _library

from conftest import setting

X86 = "x86/tavrix.dll"
X64 = "x64/tavrix.dll"
INSIDE = "./libtavrix.so.1"  # a wheel's copy in the package's folder (not the bare soname)


@pytest.mark.parametrize("platform, pointer_bytes, environment, present, expected", [
    ("linux", 8, {}, [], ["libtavrix.so.1"]),
    ("linux", 8, {"TAVRIX_LIBRARY": "/opt/x/libtavrix.so.1"}, [], ["/opt/x/libtavrix.so.1"]),
    ("win32", 8, {"TAVRIX_LIBRARY": r"C:\x\tavrix.dll"}, [X64], [r"C:\x\tavrix.dll"]),
    ("win32", 8, {}, [X86, X64], [X64, "tavrix.dll"]),
    ("win32", 4, {}, [X86, X64], [X86, "tavrix.dll"]),
    # Never the other width's DLL: it cannot load into this process.
    ("win32", 4, {}, [X64], ["tavrix.dll"]),
    ("win32", 8, {}, [], ["tavrix.dll"]),
    ("linux", 8, {"TAVRIX_LIBRARY": ""}, [], ["libtavrix.so.1"]),
    # A wheel's own copy comes before any installed one; the variable still wins.
    ("linux", 8, {}, [INSIDE], [INSIDE, "libtavrix.so.1"]),
    ("linux", 8, {"TAVRIX_LIBRARY": "/opt/x/libtavrix.so.1"}, [INSIDE], ["/opt/x/libtavrix.so.1"]),
])
def test_the_library_file_to_load(tmp_path, platform, pointer_bytes, environment, present, expected):
    for name in present:
        (tmp_path / name).parent.mkdir(exist_ok=True)
        (tmp_path / name).write_bytes(b"")
    found = _library.candidates(platform, pointer_bytes, environment, tmp_path)
    inside = [name for name in present if name in (X86, X64, INSIDE)]
    assert found == [str(tmp_path / e) if e in inside else e for e in expected]


def test_a_library_that_cannot_be_loaded_is_named_in_the_error(tmp_path):
    missing = str(tmp_path / "libtavrix.so.1")
    with pytest.raises(_library.LibraryNotFound) as failure:
        _library.load("linux", {"TAVRIX_LIBRARY": missing})
    assert missing in str(failure.value)
    assert "TAVRIX_LIBRARY" in str(failure.value)


def test_without_the_variable_linux_finds_the_library_by_its_soname():
    environment = {k: v for k, v in os.environ.items() if k != "TAVRIX_LIBRARY"}
    environment["LD_LIBRARY_PATH"] = str(Path(setting("TAVRIX_LIBRARY")).parent)
    run = subprocess.run([sys.executable, "-c", "from tavrix import raw; print(raw.chk_baud(0))"],
                         env=environment, capture_output=True, text=True)
    assert (run.returncode, run.stdout) == (0, "9600\n"), run.stderr
