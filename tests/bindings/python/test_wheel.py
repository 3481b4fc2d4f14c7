"""The Linux wheel: it carries the library, installs offline into a fresh
venv from the file alone, and its package then reads a card with nothing
else installed (no TAVRIX_LIBRARY, no LD_LIBRARY_PATH)."""
import os
import shutil
import subprocess
import sys
import tarfile
import venv

from conftest import SOURCE, fenced_block, setting
from wheels import build_wheel, libraries_inside, wheel_tags


def test_the_wheel_installs_alone_and_reads_a_card(tmp_path, simulated_reader):
    wheel = build_wheel(tmp_path, setting("TAVRIX_PRODUCT_LIBRARY"))
    assert wheel.name == "tavrix-1.0.0-py3-none-linux_x86_64.whl"
    assert wheel_tags(wheel) == ["py3-none-linux_x86_64"]
    assert libraries_inside(wheel) == ["tavrix/libtavrix.so.1"]

    # Nothing of the build tree's copy of the package or library reaches the venv.
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("TAVRIX_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH") and not k.startswith("TAVRIX_COM")}
    venv.create(tmp_path / "venv", with_pip=True)  # no system site packages
    python = str(tmp_path / "venv/bin/python")
    install = subprocess.run([python, "-m", "pip", "install", "--no-index", str(wheel)],
                             env=environment, capture_output=True, text=True, timeout=240)
    assert install.returncode == 0, install.stdout + install.stderr

    simulator = simulated_reader()
    # The product library's ports are the system's; the documented variable names the simulator's link.
    environment["TAVRIX_COM1"] = str(simulator.link)
    example = fenced_block(SOURCE / "docs/python.md", "python")
    run = subprocess.run([python, "-c", example], env=environment, cwd=tmp_path, capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "a2 13 10 91" + " ff" * 12 + "\n"
    # The file it takes first is the wheel's own copy, inside the venv.
    first = subprocess.run([python, "-c", "import os, struct, sys; from pathlib import Path; import tavrix._library as l;"
                            "print(l.candidates(sys.platform, 8, os.environ, Path(l.__file__).parent)[0])"],
                           env=environment, capture_output=True, text=True)
    assert first.stdout.strip().startswith(str(tmp_path / "venv")), first.stdout + first.stderr


def test_the_sdist_builds_without_the_library(tmp_path):
    sources = tmp_path / "sources"
    shutil.copytree(SOURCE / "bindings/python", sources)
    environment = {k: v for k, v in os.environ.items() if k != "TAVRIX_WHEEL_LIBRARY"}
    run = subprocess.run([sys.executable, "-m", "build", "--sdist", "--no-isolation", "-o", str(tmp_path / "out"),
                          str(sources)], env=environment, capture_output=True, text=True, timeout=240)
    assert run.returncode == 0, run.stdout + run.stderr
    (sdist,) = (tmp_path / "out").glob("tavrix-1.0.0.tar.gz")
    with tarfile.open(sdist) as archive:
        names = archive.getnames()
    assert "tavrix-1.0.0/setup.py" in names and not [n for n in names if n.endswith((".so.1", ".dll"))]
