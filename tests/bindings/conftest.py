"""The bindings' tests against the reader simulator: ctest passes the paths
in the environment, and each test takes one of eight ports with a lock file
beside it, so that the Python and the .NET suites run side by side.

The library under test (TAVRIX_LIBRARY) is a build whose COM1 to COM8 are
the links <TAVRIX_TEST_PORT_STEM>0 to 7, which the simulator makes."""
from __future__ import annotations

import fcntl
import os
import select
import subprocess
import termios
import time
import tty
from pathlib import Path
from typing import Callable, Iterator, List, Optional

import pytest

READY_TIMEOUT_S = 10


def setting(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run these tests through ctest")
    return value


PORT_STEM = setting("TAVRIX_TEST_PORT_STEM")
PORT_FOLDER = Path(PORT_STEM).parent
SOURCE = Path(setting("TAVRIX_SOURCE"))


class PortSlot:
    """COM<number>, held by this test alone until release()."""

    def __init__(self, index: Optional[int] = None) -> None:
        PORT_FOLDER.mkdir(parents=True, exist_ok=True)
        self._file = None
        while self._file is None:
            for i in ([index] if index is not None else range(8)):
                if self._take(i, wait=index is not None):
                    break
            else:
                time.sleep(0.02)
        Path(self.link).unlink(missing_ok=True)  # left by a simulator that died

    def _take(self, index: int, wait: bool) -> bool:
        handle = open(PORT_FOLDER / f"slot{index}.lock", "a")
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | (0 if wait else fcntl.LOCK_NB))
        except BlockingIOError:
            handle.close()
            return False
        self._file, self.index = handle, index
        return True

    @property
    def number(self) -> int:
        return self.index + 1

    @property
    def link(self) -> str:
        return f"{PORT_STEM}{self.index}"

    def release(self) -> None:
        self._file.close()


class Simulator:
    """tavrix-sim on a slot's port with its control channel, stopped by its
    process id."""

    def __init__(self, slot: PortSlot, options: List[str]) -> None:
        self.port = slot.number
        log = PORT_FOLDER / f"sim{slot.index}.err"
        control = PORT_FOLDER / f"ctl{slot.index}"
        self._control = -1
        self._process = subprocess.Popen(
            [setting("TAVRIX_SIM"), "--link", slot.link, "--control", str(control), *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log.open("w"), text=True)
        ready = self._process.stdout.readline()  # the simulator flushes it at once
        if not ready.startswith("ready "):
            self.stop()
            pytest.fail(f"the simulator did not start (see {log}): {ready!r}")
        self._control = os.open(control, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self._control, termios.TCSANOW)

    def control(self, command: str) -> List[str]:
        """The lines a control command prints before "ok" (docs/simulator.md)."""
        os.write(self._control, (command + "\n").encode())
        lines, pending = [], b""
        deadline = time.monotonic() + READY_TIMEOUT_S
        while time.monotonic() < deadline:
            if select.select([self._control], [], [], 0.1)[0]:
                pending += os.read(self._control, 4096)
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                text = line.decode().rstrip("\r")
                if text == "ok":
                    return lines
                if text.startswith("err"):
                    raise RuntimeError(f"{command}: {text}")
                lines.append(text)
        raise RuntimeError(f"{command}: no answer from the control channel")

    def stop(self) -> None:
        if self._control >= 0:
            os.close(self._control)
            self._control = -1
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process.stdout.close()


@pytest.fixture
def simulated_reader() -> Iterator[Callable[..., Simulator]]:
    """start(*simulator options, index=None) -> a simulated reader on one of
    the ports (a fresh 4442 card unless the options say otherwise); .port is
    its COM number."""
    started = []

    def start(*options: str, index: Optional[int] = None) -> Simulator:
        slot = PortSlot(index)
        started.append((slot, Simulator(slot, list(options))))
        return started[-1][1]

    yield start
    for slot, simulator in reversed(started):
        simulator.stop()
        slot.release()


@pytest.fixture
def free_port() -> Iterator[int]:
    """The COM number of a port where nothing is: its link does not exist."""
    slot = PortSlot()
    yield slot.number
    slot.release()


def tool_texts() -> dict:
    """code -> the tool's sentence for it, from the tool's own code."""
    out = subprocess.run([setting("TAVRIX_RESULT_TEXTS")], check=True, capture_output=True,
                         text=True).stdout
    return {int(code): text for code, text in (line.split("\t", 1) for line in out.splitlines())}


def fenced_block(document: Path, language: str) -> str:
    """The first ```language block of a document, as written."""
    text = document.read_text()
    start = text.index(f"```{language}\n") + len(language) + 4
    return text[start:text.index("```", start)]
