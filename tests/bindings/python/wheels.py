"""Builds the package's wheels as a packager does, from a copy of the
sources (a build leaves build/ and *.egg-info beside them)."""
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

from conftest import SOURCE


def build_wheel(work: Path, library: str) -> Path:
    """The wheel that carries this library file, built offline."""
    sources = work / "sources"
    if not sources.exists():
        shutil.copytree(SOURCE / "bindings/python", sources)
    out = work / "out"
    before = set(out.glob("*.whl")) if out.exists() else set()
    environment = dict(os.environ, TAVRIX_WHEEL_LIBRARY=library)
    run = subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "-o", str(out), str(sources)],
                         env=environment, capture_output=True, text=True, timeout=240)
    assert run.returncode == 0, run.stdout + run.stderr
    (made,) = set(out.glob("*.whl")) - before
    return made


def wheel_tags(wheel: Path) -> list:
    with zipfile.ZipFile(wheel) as archive:
        (name,) = [n for n in archive.namelist() if n.endswith(".dist-info/WHEEL")]
        lines = archive.read(name).decode().splitlines()
    return [line.split(": ", 1)[1] for line in lines if line.startswith("Tag: ")]


def libraries_inside(wheel: Path) -> list:
    with zipfile.ZipFile(wheel) as archive:
        return sorted(n for n in archive.namelist() if n.endswith((".so.1", ".dll")))
