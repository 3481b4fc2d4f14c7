"""The simulated reader for the Python test suites: one of the eight ports of
a library build, held with a lock file beside it (the same locks the C++
harness takes, so that suites on one build's ports run side by side), and
tavrix-sim on it with its control channel, stopped by its process id."""
from __future__ import annotations

import fcntl
import os
import select
import subprocess
import termios
import time
import tty
from pathlib import Path
from typing import List, Optional

READY_TIMEOUT_S = 10


class PortSlot:
    """COM<number> of the build whose ports are <port_stem>0 to 7, held by
    this test alone until release()."""

    def __init__(self, port_stem: str, index: Optional[int] = None) -> None:
        self.port_stem = port_stem
        self.folder = Path(port_stem).parent
        self.folder.mkdir(parents=True, exist_ok=True)
        self._file = None
        while self._file is None:
            for i in ([index] if index is not None else range(8)):
                if self._take(i, wait=index is not None):
                    break
            else:
                time.sleep(0.02)
        Path(self.link).unlink(missing_ok=True)  # left by a simulator that died

    def _take(self, index: int, wait: bool) -> bool:
        handle = open(self.folder / f"slot{index}.lock", "a")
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
        return f"{self.port_stem}{self.index}"

    def release(self) -> None:
        self._file.close()


class SimulatorError(RuntimeError):
    pass


class Simulator:
    """tavrix-sim (the program sim) on a slot's port with its control channel."""

    def __init__(self, sim: str, slot: PortSlot, options: List[str]) -> None:
        self.port = slot.number
        self.link = slot.link
        log = slot.folder / f"sim{slot.index}.err"
        control = slot.folder / f"ctl{slot.index}"
        self._control = -1
        self._process = subprocess.Popen(
            [sim, "--link", slot.link, "--control", str(control), *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log.open("w"), text=True)
        ready = self._process.stdout.readline()  # the simulator flushes it at once
        if not ready.startswith("ready "):
            self.stop()
            raise SimulatorError(f"the simulator did not start (see {log}): {ready!r}")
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
                    raise SimulatorError(f"{command}: {text}")
                lines.append(text)
        raise SimulatorError(f"{command}: no answer from the control channel")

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
