"""The reader through ser2net: tavrix.open(device=...) with a tcp:// and an
rfc2217:// endpoint in front of the simulator's pseudo-terminal. On the
telnet line every 0xFF of card data is doubled on the wire and must come out
single on both ends."""
import pytest
import tavrix

import ser2net_line  # found through the path conftest.py gives
from ser2net_line import Ser2net

FRESH_CODE = bytes.fromhex("FFFFFF")
LINES = ["raw", "rfc2217"]
SETMEM_BYTES = 256  # bytes per setmem line to the control channel


def endpoint_of(server: Ser2net, line: str) -> str:
    return server.raw_endpoint if line == "raw" else server.rfc2217_endpoint


def set_memory(simulator, address: int, data: bytes) -> None:
    for at in range(0, len(data), SETMEM_BYTES):
        simulator.control(f"setmem {address + at} {data[at:at + SETMEM_BYTES].hex()}")


def stored(simulator, address: int, count: int) -> bytes:
    return bytes.fromhex(simulator.control(f"mem {address} {count}")[0])


def span_with_ff_bytes() -> bytes:
    """48 bytes, two pieces of a span: 0xFF alone, in runs of two and four,
    on both sides of the pieces' edge and at the span's end."""
    data = bytearray(range(0x10, 0x10 + 48))
    data[1] = 0xFF
    data[4:6] = b"\xff\xff"
    data[10:14] = b"\xff" * 4
    data[31] = data[32] = 0xFF  # the last byte of the first piece, the first of the second
    data[47] = 0xFF
    return bytes(data)


@pytest.mark.parametrize("line", LINES)
def test_a_session_writes_and_reads_ff_bytes_as_the_card_holds_them(simulated_reader, ser2net, named_port, line):
    simulator = simulated_reader()
    server = ser2net(simulator)
    address, data = 0x30, span_with_ff_bytes()
    set_memory(simulator, address, bytes(len(data)))  # zeros, so that every 0xFF must be written
    with tavrix.open(port=named_port, device=endpoint_of(server, line)) as reader:
        reader.check()
        reader.power(True)
        reader.select(tavrix.CARD_4442)
        assert reader.read(0, 4) == bytes.fromhex("A2131091")
        reader.present_code(FRESH_CODE)
        assert reader.security() == b"\x07" + FRESH_CODE
        reader.write(address, data)
        assert stored(simulator, address, len(data)) == data
        assert reader.read(address - 1, len(data) + 2) == b"\xff" + data + b"\xff"


@pytest.mark.parametrize("line", LINES)
def test_a_24c64_read_of_8_kib_comes_through_whole(simulated_reader, ser2net, named_port, line):
    simulator = simulated_reader("--card", "24c64")
    server = ser2net(simulator)
    # Every fifth and sixth byte 0xFF, the others counting: no piece is
    # alike, and each holds runs of 0xFF.
    card = bytes(0xFF if i % 5 < 2 else (i // 5) % 0xFF for i in range(8192))
    set_memory(simulator, 0, card)
    with tavrix.open(port=named_port, device=endpoint_of(server, line)) as reader:
        reader.power(True)
        reader.select(tavrix.CARD_24C64)
        assert reader.read(0, len(card)) == card
    assert stored(simulator, 0, len(card)) == card


@pytest.mark.parametrize("line", LINES)
def test_a_stopped_far_end_fails_the_next_call_and_a_new_open_connects_again(simulated_reader, ser2net,
                                                                             named_port, line):
    simulator = simulated_reader()
    server = ser2net(simulator)
    endpoint = endpoint_of(server, line)
    with tavrix.open(port=named_port, device=endpoint) as reader:
        reader.power(True)
        assert reader.read(0, 4) == bytes.fromhex("A2131091")
        server.stop()
        with pytest.raises(tavrix.LinkError) as failure:
            reader.read(0, 4)
        assert failure.value.call == "rd_str"
        # The library's own line: the call and the exchange that failed, then why.
        assert failure.value.cause.startswith("rd_str: READ zone 0 address 0x0000 count 4: ")
        assert str(failure.value) == f"COM{named_port}: {failure.value.cause}"
    server.start()
    with tavrix.open(port=named_port, device=endpoint) as reader:
        reader.power(True)
        assert reader.read(0, 4) == bytes.fromhex("A2131091")


def test_an_endpoint_that_refuses_fails_the_open_in_the_librarys_words(named_port):
    endpoint = f"tcp://127.0.0.1:{ser2net_line.free_loopback_port()}"  # nobody listens there
    with pytest.raises(tavrix.LinkError) as failure:
        tavrix.open(port=named_port, device=endpoint)
    assert str(failure.value) == f"init_com: COM{named_port} ({endpoint}): not connected: the far end refused the connection"
