"""The console through ser2net: tavrix --port N --device ENDPOINT console
with a tcp:// and an rfc2217:// endpoint in front of the simulator's
pseudo-terminal, driven over its HTTP API alone (no browser). Port N's own
device does not exist, so only the endpoint can answer."""
from __future__ import annotations

import json
import time

import pytest

import ser2net_line  # found through the path conftest.py gives
import sim_reader
from conftest import WAIT_S, ask, setting

LINES = ["raw", "rfc2217"]
CARD_BYTES = 256  # a 4442 card's main memory


@pytest.fixture
def ser2net(output):
    """start(simulator, line) -> the endpoint of ser2net's raw or rfc2217
    accepter in front of the simulator's link, with its files beside the
    console's output; stopped at the end."""
    reason = ser2net_line.unavailable_reason()
    if reason:
        pytest.skip(reason)
    started = []

    def start(simulator, line: str) -> str:
        started.append(ser2net_line.Ser2net(setting("TAVRIX_SER2NET"), simulator.link, output))
        return started[-1].raw_endpoint if line == "raw" else started[-1].rfc2217_endpoint

    yield start
    for server in started:
        server.stop()


@pytest.fixture
def free_port():
    """The number of a port where nothing is: its link does not exist."""
    slot = sim_reader.PortSlot(setting("TAVRIX_TEST_PORT_STEM"))
    yield slot.number
    slot.release()


def run_job(console, action: str, params: dict) -> dict:
    """Posts the job and waits until it has ended; its last status."""
    token = {"X-Console-Token": console.token}
    status, _, said = ask(console, "POST", "/api/jobs", token, {"action": action, "params": params})
    assert status == 200, said
    job = json.loads(said)["id"]
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        _, _, said = ask(console, "GET", f"/api/jobs/{job}", token)
        if json.loads(said)["state"] not in ("queued", "running"):
            break
        time.sleep(0.05)
    return json.loads(said)


def stored(sim, address: int, count: int) -> bytes:
    return bytes.fromhex(sim.control(f"mem {address} {count}")[0])


def ff_pattern(count: int) -> bytes:
    """Bytes with 0xFF alone and in runs of two and three among others."""
    return bytes(0xFF if i % 7 in (0, 3, 4) or i % 11 in (5, 6, 7) else i for i in range(count))


@pytest.mark.parametrize("line", LINES)
def test_a_read_job_gives_the_cards_bytes(reader, ser2net, console, free_port, line):
    sim = reader()
    sim.control("setmem 32 " + ff_pattern(CARD_BYTES - 32).hex())
    running = console(free_port, device=ser2net(sim, line))
    ended = run_job(running, "read_card", {"card": "4442"})
    assert ended["state"] == "done", ended
    card = stored(sim, 0, CARD_BYTES)
    assert card[32:] == ff_pattern(CARD_BYTES - 32)
    assert bytes.fromhex(ended["result"]["hex"]) == card


@pytest.mark.parametrize("line", LINES)
def test_a_write_job_with_the_code_leaves_its_bytes_on_the_card(reader, ser2net, console, free_port, line):
    sim = reader()
    address, data = 0x40, ff_pattern(80)  # three pieces of a span
    sim.control(f"setmem {address} " + "00" * len(data))  # so that every 0xFF must be written
    running = console(free_port, device=ser2net(sim, line))
    ended = run_job(running, "write", {"card": "4442", "code": "FFFFFF",
                                       "spans": [{"address": address, "hex": data.hex().upper()}]})
    assert ended["state"] == "done", ended
    assert ended["result"]["code_presented"] is True
    assert stored(sim, address, len(data)) == data
    assert stored(sim, address - 1, 1) == b"\xff" and stored(sim, address + len(data), 1) == b"\xff"
