"""Finds and loads the library, once, at the first call that needs it.

TAVRIX_LIBRARY names the file to load, on every system. Without it, Linux
loads the libtavrix.so.1 inside this package when a wheel put one there,
else libtavrix.so.1 by the system's search (LD_LIBRARY_PATH, the linker's
cache). Windows loads tavrix.dll of this Python's width: from the folder
x86 (32-bit Python) or x64 (64-bit Python) beside this package when there
is one, else by Windows' own search. Windows cannot load a DLL of the other
width into a process (error 193), so the width decides which of the two
builds can serve at all."""
from __future__ import annotations

import ctypes
import os
import struct
import sys
import threading
from pathlib import Path
from typing import Any, Callable, Dict, List, Mapping, Optional

ENVIRONMENT_VARIABLE = "TAVRIX_LIBRARY"
LINUX_NAME = "libtavrix.so.1"
WINDOWS_NAME = "tavrix.dll"


def windows_folder(pointer_bytes: int) -> str:
    """The folder of the DLL for a process whose pointers have this size."""
    return "x64" if pointer_bytes == 8 else "x86"


def candidates(platform: str, pointer_bytes: int, environment: Mapping[str, str],
               package_folder: Path) -> List[str]:
    """The files to try, in order."""
    named = environment.get(ENVIRONMENT_VARIABLE)
    if named:
        return [named]
    if platform != "win32":
        inside = package_folder / LINUX_NAME
        return ([str(inside)] if inside.is_file() else []) + [LINUX_NAME]
    beside = package_folder / windows_folder(pointer_bytes) / WINDOWS_NAME
    return ([str(beside)] if beside.is_file() else []) + [WINDOWS_NAME]


class LibraryNotFound(OSError):
    """No file could be loaded as the library."""


def load(platform: str = sys.platform, environment: Mapping[str, str] = os.environ) -> Any:
    pointer_bytes = struct.calcsize("P")
    tried = []
    for name in candidates(platform, pointer_bytes, environment, Path(__file__).parent):
        try:
            # stdcall on 32-bit Windows; the one convention everywhere else.
            if platform == "win32":
                return ctypes.WinDLL(name)  # type: ignore[attr-defined]
            return ctypes.CDLL(name)
        except OSError as failure:
            tried.append(f"{name}: {failure}")
    width = f"{8 * pointer_bytes}-bit"
    raise LibraryNotFound(
        f"cannot load the tavrix library for this {width} Python (set {ENVIRONMENT_VARIABLE} "
        f"to its file): " + "; ".join(tried))


_lock = threading.Lock()
_loaded: Optional[Any] = None
_bound: Dict[str, Callable[..., Any]] = {}


def function(export: Any) -> Callable[..., Any]:
    """The library's function for an entry of raw.EXPORTS, with its types set."""
    bound = _bound.get(export.name)
    if bound is not None:
        return bound
    global _loaded
    with _lock:
        if _loaded is None:
            _loaded = load()
        bound = getattr(_loaded, export.name)
        bound.argtypes = export.argtypes
        bound.restype = export.restype
        _bound[export.name] = bound
    return bound
