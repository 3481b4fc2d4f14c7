"""The bindings' tests against the reader simulator: ctest passes the paths
in the environment, and each test takes one of eight ports with a lock file
beside it, so that the Python and the .NET suites run side by side.

The library under test (TAVRIX_LIBRARY) is a build whose COM1 to COM8 are
the links <TAVRIX_TEST_PORT_STEM>0 to 7, which the simulator makes."""
from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path
from typing import Callable, Iterator, Optional

import pytest


def setting(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run these tests through ctest")
    return value


PORT_STEM = setting("TAVRIX_TEST_PORT_STEM")
SOURCE = Path(setting("TAVRIX_SOURCE"))
sys.path.insert(0, str(SOURCE / "tests" / "support" / "python"))
import sim_reader  # noqa: E402  (found through the path above)
import ser2net_line  # noqa: E402  (found through the path above)
from ser2net_line import Ser2net  # noqa: E402
from sim_reader import Simulator  # noqa: E402,F401  (the tests' type hints)


@pytest.fixture
def simulated_reader() -> Iterator[Callable[..., Simulator]]:
    """start(*simulator options, index=None) -> a simulated reader on one of
    the ports (a fresh 4442 card unless the options say otherwise); .port is
    its COM number."""
    started = []

    def start(*options: str, index: Optional[int] = None) -> Simulator:
        slot = sim_reader.PortSlot(PORT_STEM, index)
        try:
            simulator = Simulator(setting("TAVRIX_SIM"), slot, list(options))
        except sim_reader.SimulatorError as error:
            slot.release()
            pytest.fail(str(error))
        started.append((slot, simulator))
        return started[-1][1]

    yield start
    for slot, simulator in reversed(started):
        simulator.stop()
        slot.release()


@pytest.fixture
def free_port() -> Iterator[int]:
    """The COM number of a port where nothing is: its link does not exist."""
    slot = sim_reader.PortSlot(PORT_STEM)
    yield slot.number
    slot.release()


@pytest.fixture
def ser2net(tmp_path):
    """start(simulator) -> ser2net in front of its link; stopped at the end."""
    reason = ser2net_line.unavailable_reason()
    if reason:
        pytest.skip(reason)
    started = []

    def start(simulator) -> Ser2net:
        started.append(Ser2net(os.environ["TAVRIX_SER2NET"], simulator.link, tmp_path))
        return started[-1]

    yield start
    for server in started:
        server.stop()


@pytest.fixture
def named_port(free_port):
    """A port whose own device does not exist, so that only the endpoint
    given with device= can answer; its variable is unset afterwards."""
    yield free_port
    os.environ.pop(f"TAVRIX_COM{free_port}", None)


# Every result code the tests ask the texts of: the edges of 32 bits, each
# byte, and just beyond.
RESULT_CODES = [-2**31, -1, 256, 1000, 2**31 - 1] + list(range(256))


def library_texts() -> dict:
    """code -> tavrix_result_text(code), read from the library under test
    through a handle of this file's own, not through the bindings."""
    library = ctypes.CDLL(setting("TAVRIX_LIBRARY"))
    library.tavrix_result_text.argtypes = (ctypes.c_int32,)
    library.tavrix_result_text.restype = ctypes.c_char_p
    return {code: library.tavrix_result_text(code).decode("ascii") for code in RESULT_CODES}


def fenced_block(document: Path, language: str) -> str:
    """The first ```language block of a document, as written."""
    text = document.read_text()
    start = text.index(f"```{language}\n") + len(language) + 4
    return text[start:text.index("```", start)]
