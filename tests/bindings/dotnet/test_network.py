"""Reader.Open(port, endpoint) of Tavrix.cs through ser2net, raw TCP and
RFC 2217, on a port whose own device does not exist: card data full of
0xFF read and written whole."""
import pytest

from mono import group

LINES = ["raw", "rfc2217"]


@pytest.mark.parametrize("line", LINES)
def test_a_reader_opened_on_an_endpoint_reads_and_writes_ff_bytes(simulated_reader, ser2net, named_port,
                                                                  monkeypatch, line):
    simulator = simulated_reader()
    server = ser2net(simulator)
    simulator.control("setmem 0x80 FF00FFFF7E80FFFFFF01")
    simulator.control("setmem 0x40 00000000")  # so that every 0xFF must be written
    monkeypatch.setenv("TAVRIX_TEST_ENDPOINT", server.raw_endpoint if line == "raw" else server.rfc2217_endpoint)
    assert group("endpoint", named_port) == []
    assert simulator.control("mem 0x40 4") == ["FF FF 00 FF"]
