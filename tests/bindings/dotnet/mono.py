"""Runs the .NET test program (or another Mono program) of this build."""
import os
import subprocess
from pathlib import Path

from conftest import setting

DOTNET_DIR = Path(setting("TAVRIX_DOTNET_DIR"))


def run(program, *arguments, stdin=""):
    return subprocess.run([setting("TAVRIX_MONO"), "--debug", str(program), *map(str, arguments)],
                          input=stdin, capture_output=True, text=True, timeout=120, env=os.environ)


def group(name, *ports, stdin=""):
    """A group of TavrixTests.cs; its output lines, after it passed."""
    finished = run(DOTNET_DIR / "TavrixTests.exe", name, *ports, stdin=stdin)
    assert finished.returncode == 0, finished.stdout + finished.stderr
    return finished.stdout.splitlines()
