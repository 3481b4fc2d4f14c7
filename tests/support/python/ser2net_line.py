"""ser2net in front of a simulated reader's pseudo-terminal, for the Python
test suites: one raw TCP and one telnet (RFC 2217) accepter on loopback,
stopped by its process id. The native e2e tests start it the same way
(tests/support/reader_lines.cpp, class Ser2net): keep the two
configurations alike."""
from __future__ import annotations

import os
import socket
import subprocess
import time
from pathlib import Path
from typing import Optional

READY_TIMEOUT_S = 5
STOP_TIMEOUT_S = 5


def unavailable_reason() -> Optional[str]:
    """Why ser2net cannot be run here (TAVRIX_SER2NET, which ctest sets
    where the build found it), or None when it can."""
    program = os.environ.get("TAVRIX_SER2NET")
    if not program:
        return "this build found no ser2net (TAVRIX_SER2NET is not set)"
    if not os.access(program, os.X_OK):
        return f"ser2net ({program}) cannot be run on this machine"
    return None


def free_loopback_port() -> int:
    """A TCP port on 127.0.0.1 that is free now (bound, read, let go)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port: int, timeout_s: float) -> bool:
    """Whether something listens on the loopback port within the time, as
    /proc/net/tcp shows it (a probe connection would open ser2net's device)."""
    wanted = f"0100007F:{port:04X} 00000000:0000 0A"
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if wanted in Path("/proc/net/tcp").read_text():
            return True
        time.sleep(0.02)
    return False


class Ser2net:
    """ser2net (the program) sharing device (a simulator's link) as raw TCP
    and as telnet with RFC 2217, with its configuration and output in
    folder. stop() and start() again keep the same two ports."""

    def __init__(self, program: str, device: str, folder: Path) -> None:
        self.program = program
        self.folder = Path(folder)
        self.raw_port = free_loopback_port()
        self.rfc2217_port = free_loopback_port()
        self.config = self.folder / "ser2net.yaml"
        # ser2net 4's YAML: both accepters on the one pty, 9600 8N1, modem
        # lines ignored (local), each byte passed on as it comes (no chardelay).
        self.config.write_text(
            "connection: &raw\n"
            f"  accepter: tcp,127.0.0.1,{self.raw_port}\n"
            f"  connector: serialdev,{device},9600n81,local\n"
            "  options:\n    chardelay: false\n"
            "connection: &rfc2217\n"
            f"  accepter: telnet(rfc2217),tcp,127.0.0.1,{self.rfc2217_port}\n"
            f"  connector: serialdev,{device},9600n81,local\n"
            "  options:\n    chardelay: false\n")
        self._process: Optional[subprocess.Popen] = None
        self.start()

    @property
    def raw_endpoint(self) -> str:
        return f"tcp://127.0.0.1:{self.raw_port}"

    @property
    def rfc2217_endpoint(self) -> str:
        return f"rfc2217://127.0.0.1:{self.rfc2217_port}"

    def start(self) -> None:
        errors = self.folder / "ser2net.err"
        # -n: in the foreground; -u: no UUCP lock files (the pty is ours).
        self._process = subprocess.Popen(
            [self.program, "-n", "-u", "-c", str(self.config), "-P", str(self.folder / "ser2net.pid")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors.open("w"))
        if not (listening(self.raw_port, READY_TIMEOUT_S) and listening(self.rfc2217_port, READY_TIMEOUT_S)):
            self.stop()
            raise RuntimeError(f"ser2net did not listen (see {errors}): {errors.read_text()!r}")

    def stop(self) -> None:
        """Terminates it, kills it after a wait; a second stop does nothing."""
        if self._process is None:
            return
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=STOP_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process = None
