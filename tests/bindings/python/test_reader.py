"""tavrix.open and the Reader against the simulated reader."""
import fcntl
import os

import pytest
import tavrix

from conftest import PORT_STEM

ATR = bytes.fromhex("A2131091")
FRESH_CODE = bytes.fromhex("FFFFFF")


def test_a_session_on_a_4442_card(simulated_reader):
    port = simulated_reader().port
    with tavrix.open(port=port) as reader:
        reader.check()
        reader.power(True)
        reader.select(tavrix.CARD_4442)
        assert reader.read(0, 8) == ATR + b"\xff" * 4
        assert reader.security() == b"\x07\x00\x00\x00"  # the code reads as zeros until presented
        assert reader.protection() == b"\x01" * 32

        with pytest.raises(tavrix.ReaderRefused) as refused:
            reader.write(0x40, b"\xde\xad")
        assert (refused.value.code, refused.value.call) == (0x55, "wr_str")
        assert str(refused.value) == (f"COM{port}: wr_str: WRITE zone 0 address 0x0040 count 2: the reader "
                                      "refused the command: result byte 0x55")

        reader.present_code(FRESH_CODE)
        reader.write(0x40, b"\xde\xad\xbe\xef")
        assert reader.read(0x3E, 8) == b"\xff\xff\xde\xad\xbe\xef\xff\xff"
        assert reader.security() == b"\x07" + FRESH_CODE
        assert reader.read(0, 0) == b""
        reader.power(False)
        with pytest.raises(tavrix.ReaderRefused) as unpowered:
            reader.read(0, 1)
        assert unpowered.value.code == 0x51


def test_a_wrong_code_says_how_many_attempts_it_left(simulated_reader):
    port = simulated_reader().port
    with tavrix.open(port) as reader:
        reader.power(True)
        for left in (2, 1, 0):
            with pytest.raises(tavrix.CodeRefused) as refused:
                reader.present_code(b"\x12\x34\x56")
            assert (refused.value.code, refused.value.call) == (0x57, "chk_sc_str")
            assert refused.value.attempts_left == left
            assert str(refused.value).startswith(f"COM{port}: chk_sc_str: DATA 3 bytes for CHECK_CODE: the reader "
                                                 "refused the command: result byte 0x57; ")
        assert str(refused.value).endswith("; the card is now blocked for good")
        assert reader.security()[0] == 0x00


def test_a_guest_card_write_with_a_wrong_code_says_how_many_attempts_it_left(simulated_reader):
    with tavrix.open(simulated_reader("--guest-card", GUEST_CODE.hex()).port) as reader:
        card = reader.guest_card(bytes.fromhex("000000"))
        data = card.read()
        with pytest.raises(tavrix.CodeRefused) as refused:
            card.write(data)
        assert (refused.value.call, refused.value.attempts_left) == ("msguestcard", 2)
        assert str(refused.value).endswith("; 2 attempts left")


@pytest.mark.parametrize("fault, call, kind, code, failed_call, cause", [
    ("silent", tavrix.Reader.check, tavrix.LinkError, 4, "hand_shake", "no reply within 1000 ms"),
    ("silent after:1", tavrix.Reader.check, tavrix.LinkError, 4, "inquire",
     "ECHO value 0x1E: no reply within 1000 ms"),
    ("badcheck", tavrix.Reader.check, tavrix.VerifyError, 10, "hand_shake",
     "the reply came whole, but its check byte is wrong"),
    ("result:0x66", tavrix.Reader.check, tavrix.VerifyError, 10, "hand_shake",
     "a result reply came where the repeat of what was sent was due"),  # data was due
    ("result:0x66", lambda r: r.select(tavrix.CARD_4442), tavrix.ReaderRefused, 0x66, "sele_card",
     "SELECT card type 42: the reader refused the command: result byte 0x66"),
])
def test_a_failing_exchange_raises_with_its_cause_and_the_next_call_works(simulated_reader, fault, call, kind,
                                                                          code, failed_call, cause):
    simulator = simulated_reader()
    with tavrix.open(simulator.port) as reader:
        simulator.control(f"fault {fault}")
        with pytest.raises(kind) as failure:
            call(reader)
        assert (failure.value.code, failure.value.call) == (code, failed_call)
        assert failure.value.cause.startswith(failed_call + ": ")
        assert cause in failure.value.cause
        assert str(failure.value) == f"COM{simulator.port}: {failure.value.cause}"
        reader.check()  # the library resynchronises a line left unsure


def test_a_port_where_nothing_is_is_not_found(free_port):
    for _ in range(2):  # the failed open left nothing held
        with pytest.raises(tavrix.PortNotFoundError) as failure:
            tavrix.open(free_port)
        assert isinstance(failure.value, FileNotFoundError)
        assert isinstance(failure.value, tavrix.LinkError)
        assert (failure.value.code, failure.value.call, failure.value.device) == (4, "init_com", f"COM{free_port}")
        assert str(failure.value) == (f"init_com: COM{free_port} ({PORT_STEM}{free_port - 1}): no such file or "
                                      "directory (errno 2)")


def test_a_port_that_another_program_holds_says_so(simulated_reader):
    port = simulated_reader().port
    held = os.open(f"{PORT_STEM}{port - 1}", os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        with pytest.raises(tavrix.LinkError) as failure:
            tavrix.open(port)
        assert not isinstance(failure.value, OSError)
        assert str(failure.value).startswith(f"init_com: COM{port} ({PORT_STEM}{port - 1}): in use: another "
                                             "program holds the device's lock")
    finally:
        os.close(held)
    with tavrix.open(port) as reader:
        reader.check()


def test_leaving_the_block_closes_the_port_also_after_an_exception(simulated_reader):
    port = simulated_reader().port
    with pytest.raises(KeyError):
        with tavrix.open(port) as reader:
            raise KeyError("the script failed")
    assert reader.closed
    with pytest.raises(ValueError, match="closed"):
        reader.read(0, 1)
    reader.close()  # a second close does nothing
    with tavrix.open(port) as again:  # the port was released: it opens again
        again.check()


def test_one_reader_at_a_time(simulated_reader):
    first, second = simulated_reader().port, simulated_reader().port
    with tavrix.open(first):
        with pytest.raises(RuntimeError, match=f"COM{first} is open"):
            tavrix.open(second)
    with tavrix.open(second) as reader:
        reader.check()


@pytest.mark.parametrize("port", [0, 9, -1])
def test_ports_are_com1_to_com8(port):
    with pytest.raises(ValueError, match="COM1 to COM8"):
        tavrix.open(port)


@pytest.mark.parametrize("call", [
    lambda r: r.read(-1, 1),
    lambda r: r.read(0, -1),
    lambda r: r.read(0xFFFF, 2),
    lambda r: r.write(0x10000, b"\x00"),
    lambda r: r.present_code(b"\x00" * 256),
    lambda r: r.guest_card(b"\x00\x00"),
    lambda r: r.guest_card().write(bytes(96)),
    lambda r: r.protection(-1),
])
def test_input_that_would_wrap_or_overrun_is_refused_before_the_reader(simulated_reader, call):
    with tavrix.open(simulated_reader("--fault", "result:0x66").port) as reader:  # any exchange would fail
        with pytest.raises(ValueError):
            call(reader)


GUEST_CODE = bytes.fromhex("5B16E2")


def test_a_guest_card_read_changed_and_written(simulated_reader):
    with tavrix.open(simulated_reader("--guest-card", GUEST_CODE.hex()).port) as reader:
        card = reader.guest_card(GUEST_CODE)
        data = card.read()
        assert len(data) == 96 and data[:4] == ATR
        assert (data[32], data[64]) == (0x00, 0x14)  # block 1, then the record at 64
        changed = bytearray(data)
        changed[65:67] = b"\xca\xfe"
        card.write(bytes(changed))
        again = card.read()
        assert again[65:67] == b"\xca\xfe"
        assert again[94] == (data[94] + 1) & 0xFF  # the record's sequence byte
        assert again[:63] == data[:63]  # block 0, and block 1 up to its check byte

        with pytest.raises(tavrix.ReaderRefused) as refused:
            reader.guest_card(b"\x00\x00\x00").write(again)
        assert (refused.value.code, refused.value.call) == (0x57, "msguestcard")


def test_a_card_that_is_no_guest_card(simulated_reader):
    with tavrix.open(simulated_reader().port) as reader:
        with pytest.raises(tavrix.CardDataError) as failure:
            reader.guest_card().read()
    assert (failure.value.code, failure.value.call) == (16, "mscarddata")


@pytest.mark.parametrize("key, plain, enciphered", [
    ("A1B2C3", "123456abcdef", "EEA8F139D4CF"),
    ("000000", "123456", "254163"),
    ("A1B2C3", "", ""),
])
def test_the_cipher_on_bytes(key, plain, enciphered):
    key, plain, enciphered = bytes.fromhex(key), bytes.fromhex(plain), bytes.fromhex(enciphered)
    assert tavrix.encrypt(plain, key) == enciphered
    assert tavrix.decrypt(enciphered, key) == plain


@pytest.mark.parametrize("text, key", [(b"\x01\x02", b"\x00\x00\x00"), (b"\x01\x02\x03", b"\x00\x00")])
def test_the_cipher_takes_whole_groups_and_a_3_byte_key(text, key):
    with pytest.raises(ValueError):
        tavrix.encrypt(text, key)
