"""tavrix.raw against the export list and the headers, and against the
library it loads."""
import ctypes
import shutil
import subprocess
import sys
from importlib import metadata
from pathlib import Path

import pytest
import tavrix
from tavrix import raw

from conftest import SOURCE, setting

GENERATOR = SOURCE / "bindings/generate.py"


def run_generator(*arguments):
    return subprocess.run([sys.executable, str(GENERATOR), "--check", *arguments],
                          capture_output=True, text=True)


def test_the_declarations_are_what_the_export_list_and_headers_give():
    run = run_generator()
    assert run.returncode == 0, run.stderr


@pytest.mark.parametrize("file, old, new, complaint", [
    ("exports.txt", "9    rd_str           16", "9    rd_str           12", "rd_str: 12 argument bytes"),
    ("exports.txt", "169  tavrix_last_error   8   function",
     "169  tavrix_last_error   8   function\n170  turn_sideways 0 function", "turn_sideways (ordinal 170)"),
    ("tavrix.h", "TAVRIX_API const char* TAVRIX_CALL tavrix_result_text(int32_t code);\n", "",
     "tavrix_result_text (ordinal 168)"),
    ("tavrix.h", "TAVRIX_API int32_t TAVRIX_CALL fuse(void);\n", "", "fuse (ordinal 17)"),
    ("tavrix.h", "int32_t count, unsigned char* destination", "int32_t count, char* destination",
     "not what the export list and headers give"),
    ("tavrix.h", "int32_t count, unsigned char* destination", "int32_t count, float* destination",
     "a type the bindings do not know"),
])
def test_a_declaration_that_drifts_is_caught(tmp_path, file, old, new, complaint):
    sources = {"exports.txt": SOURCE / "src/exports/exports.txt", "tavrix.h": SOURCE / "include/tavrix.h"}
    for name, path in sources.items():
        shutil.copy(path, tmp_path / name)
    changed = tmp_path / file
    text = changed.read_text()
    assert old in text
    changed.write_text(text.replace(old, new, 1))
    shutil.copy(SOURCE / "bindings/python/tavrix/raw.py", tmp_path / "raw.py")
    shutil.copy(SOURCE / "bindings/dotnet/Tavrix.cs", tmp_path / "Tavrix.cs")
    run = run_generator("--exports", str(tmp_path / "exports.txt"), "--header", str(tmp_path / "tavrix.h"),
                        "--python", str(tmp_path / "raw.py"), "--csharp", str(tmp_path / "Tavrix.cs"))
    assert run.returncode != 0
    assert complaint in run.stderr


def test_every_function_is_declared_once_in_ordinal_order_and_found_in_the_library():
    # The 165 calls, the two variables at 166 and 167, the two calls that
    # put results and causes into words.
    assert [e.ordinal for e in raw.EXPORTS] == list(range(1, 166)) + [168, 169]
    assert len({e.name for e in raw.EXPORTS}) == 167
    library = ctypes.CDLL(setting("TAVRIX_LIBRARY"))
    missing = [e.name for e in raw.EXPORTS if not hasattr(library, e.name)]
    assert missing == []


def stored(call, start):
    value = ctypes.c_int32(start)
    return call(ctypes.byref(value)), value.value


def text_in_place(call, text):
    buffer = ctypes.create_string_buffer(text, len(text))
    return call(buffer), buffer.raw


def text_filled(call, size):
    buffer = ctypes.create_string_buffer(size)
    return call(buffer, size), buffer.value


def bytes_out(call, count):
    buffer = (ctypes.c_ubyte * count)()
    return call(buffer), bytes(buffer)


# Calls that need no port, one for each kind of pointer the library takes:
# what the library stores through it shows that the type fits.
@pytest.mark.parametrize("case, call, expected", [
    ("a stored integer", lambda: stored(lambda p: raw.val_read(raw.TAVRIX_DEVICE_HANDLE, p), 7), (0, 0)),
    ("a stored one", lambda: stored(lambda p: raw.rsct_4442(0, p), 7), (0, 1)),
    ("hex text rewritten in place",
     lambda: text_in_place(lambda t: raw.encryp_asc(2, b"A1B2C3", t), b"123456abcdef"), (0, b"EEA8F139D4CF")),
    ("hex text read back",
     lambda: text_in_place(lambda t: raw.unencryp_asc(2, b"a1b2c3", t), b"EEA8F139D4CF"), (0, b"123456ABCDEF")),
    ("bytes filled", lambda: bytes_out(lambda b: raw.srd_ver(0, 6, b), 6), (0, b"QX-MEM")),
    ("a plain result", lambda: (raw.chk_baud(0), None), (9600, None)),
    ("a port that is not open", lambda: (raw.hand_shake(), None), (raw.RC_LINK, None)),
    ("a constant text", lambda: (raw.tavrix_result_text(0x57), None),
     (b"the reader refused the command: result byte 0x57", None)),
    ("a text filled", lambda: (raw.hand_shake(), text_filled(raw.tavrix_last_error, 64)),
     (raw.RC_LINK, (27, b"hand_shake: no port is open"))),
])
def test_raw_calls_without_a_port(case, call, expected):
    assert call() == expected, case


def test_the_package_version_is_the_project_version():
    assert metadata.version("tavrix") == setting("TAVRIX_PROJECT_VERSION")
    assert Path(tavrix.__file__).parent.parent != SOURCE / "bindings/python"  # the installed copy
