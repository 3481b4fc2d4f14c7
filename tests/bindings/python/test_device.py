"""open(device=...): the device named for a port is the one opened."""
import os

import pytest
import tavrix

from conftest import PORT_STEM


@pytest.fixture
def unnamed_ports(monkeypatch):
    """No TAVRIX_COMn left over from another case, none after this one."""
    for number in range(1, 9):
        monkeypatch.delenv(f"TAVRIX_COM{number}", raising=False)
    yield
    for number in range(1, 9):
        os.environ.pop(f"TAVRIX_COM{number}", None)


def test_a_named_device_is_opened_on_a_port_where_nothing_is(unnamed_ports, simulated_reader, free_port):
    simulator = simulated_reader()
    device = f"{PORT_STEM}{simulator.port - 1}"  # the simulator's own link, under another port's number
    with tavrix.open(port=free_port, device=device) as reader:
        reader.check()
        reader.power(True)
        reader.select(tavrix.CARD_4442)
        assert reader.read(0, 4) == bytes.fromhex("a2131091")
    assert os.environ[f"TAVRIX_COM{free_port}"] == device


def test_a_named_device_that_does_not_exist_is_not_found_and_named(unnamed_ports, simulated_reader):
    simulator = simulated_reader()  # its own link would serve, were the name not followed
    missing = f"{PORT_STEM}-absent"
    with pytest.raises(tavrix.PortNotFoundError) as failure:
        tavrix.open(port=simulator.port, device=missing)
    assert missing in str(failure.value)


@pytest.mark.parametrize("device", [b"/dev/ttyUSB0", "", "/dev/tty\0S0", 3])
def test_a_device_that_is_no_name_is_refused_before_the_library(unnamed_ports, device):
    with pytest.raises(TypeError, match="device: takes"):
        tavrix.open(port=1, device=device)
    assert "TAVRIX_COM1" not in os.environ
