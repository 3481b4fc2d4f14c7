"""The exceptions: their class by result code and by the system's error of
a failed open, their words (the library's own), and the arguments' type
errors."""
import pytest
import tavrix
from tavrix import errors

from conftest import library_texts


def test_every_code_is_described_in_the_librarys_words():
    texts = library_texts()
    assert {code: tavrix.describe_result(code) for code in texts} == texts
    # The texts tell the kinds apart.
    assert tavrix.describe_result(0x57) == "the reader refused the command: result byte 0x57"
    assert len({texts[code] for code in (0, 4, 10, 16, 17, 100, 128, 0x57, 256)}) == 9


@pytest.mark.parametrize("code, kind", [
    (4, tavrix.LinkError),
    (10, tavrix.VerifyError),
    (16, tavrix.CardDataError),
    (17, tavrix.CardDataError),
    (1, tavrix.ReaderRefused),
    (0x55, tavrix.ReaderRefused),
    (255, tavrix.ReaderRefused),
    (256, tavrix.Error),
    (-1, tavrix.Error),
])
def test_the_exception_for_each_code(code, kind):
    error = errors.error_for(code, "rd_str")
    assert type(error) is kind
    assert isinstance(error, tavrix.Error)
    assert (error.code, error.call) == (code, "rd_str")
    assert str(error) == "rd_str: " + tavrix.describe_result(code)


def test_the_cause_and_the_device_make_the_message():
    cause = "rd_str: READ zone 0 address 0x0500 count 32: the reply stopped after 31 of 35 bytes"
    error = errors.error_for(4, "rd_str", cause=cause, device="COM2")
    assert (error.cause, error.device) == (cause, "COM2")
    assert str(error) == "COM2: " + cause
    opened = errors.error_for(4, "init_com", cause="init_com: COM2 (/dev/ttyUSB0): x", device="COM2")
    assert str(opened) == "init_com: COM2 (/dev/ttyUSB0): x"  # the cause names the device


@pytest.mark.parametrize("cause, kind, system_kind", [
    ("init_com: COM1 (/dev/ttyUSB0): permission denied (errno 13)", tavrix.PortPermissionError, PermissionError),
    ("init_com: COM1 (/dev/ttyUSB0): operation not permitted (errno 1)", tavrix.PortPermissionError,
     PermissionError),
    ("init_com: COM1 (/dev/ttyUSB0): no such file or directory (errno 2)", tavrix.PortNotFoundError,
     FileNotFoundError),
    ("init_com: COM1 (/dev/ttyS0): no such device or address (errno 6)", tavrix.PortNotFoundError,
     FileNotFoundError),
    ("init_com: COM1 (COM1): Access is denied. (error 5)", tavrix.PortPermissionError, PermissionError),
    ("init_com: COM1 (COM1): The system cannot find the file specified. (error 2)", tavrix.PortNotFoundError,
     FileNotFoundError),
    ("init_com: COM1 (/dev/ttyS0): in use: another program holds the device's lock: resource temporarily "
     "unavailable (errno 11)", tavrix.LinkError, None),
    ("init_com: port index 8 names no port: the library serves 0 to 7 (COM1 to COM8)", tavrix.LinkError, None),
    ("", tavrix.LinkError, None),
])
def test_a_failed_open_is_classed_by_the_systems_error(cause, kind, system_kind):
    error = errors.open_error_class(cause)(4, "init_com", cause=cause, device="COM1")
    assert type(error) is kind
    assert isinstance(error, tavrix.LinkError)
    if system_kind is not None:
        assert isinstance(error, system_kind)
    else:
        assert not isinstance(error, OSError)
    assert cause in str(error)


@pytest.mark.parametrize("left, words", [
    (2, "; 2 attempts left"), (1, "; 1 attempt left"), (0, "; the card is now blocked for good"), (None, ""),
])
def test_a_refused_code_says_how_many_attempts_are_left(left, words):
    cause = "chk_sc_str: DATA 3 bytes for CHECK_CODE: the reader refused the command: result byte 0x57"
    error = errors.CodeRefused(0x57, "chk_sc_str", cause=cause, device="COM1", attempts_left=left)
    assert isinstance(error, tavrix.ReaderRefused)
    assert error.attempts_left == left
    assert str(error) == "COM1: " + cause + words


def test_the_library_not_found_error_is_the_packages():
    assert tavrix.LibraryNotFound is tavrix._library.LibraryNotFound
    assert "LibraryNotFound" in tavrix.__all__
    assert issubclass(tavrix.LibraryNotFound, OSError)


@pytest.mark.parametrize("call, argument", [
    (lambda: tavrix.open("COM1"), "port: takes a port number from 1 to 8 (port=1 is COM1), not str 'COM1'"),
    (lambda: tavrix.open(True), "port: takes a port number"),
    (lambda: tavrix.open(1.0), "port: takes a port number"),
    (lambda: tavrix.encrypt("ABCDEF", b"\x01\x02\x03"), "text: takes bytes, groups of 3, not str 'ABCDEF'"),
    (lambda: tavrix.decrypt(b"\x00" * 3, None), "key: takes the key's 3 bytes, not NoneType None"),
])
def test_a_wrong_type_names_the_argument_and_what_it_takes(call, argument):
    with pytest.raises(TypeError) as failure:
        call()
    assert str(failure.value).startswith(argument)


@pytest.mark.parametrize("call, argument", [
    (lambda r: r.present_code("FFFFFF"),
     "code: takes the code's bytes (3 on a 4442 card, 2 on a 4428), not str 'FFFFFF'; "
     "bytes.fromhex('FFFFFF') reads hex text"),
    (lambda r: r.present_code(None), "code: takes the code's bytes"),
    (lambda r: r.read("0", 1), "address: takes a card address (an int), not str '0'"),
    (lambda r: r.read(0, None), "count: takes a number of bytes (an int), not NoneType None"),
    (lambda r: r.write(0x40, "AA"), "data: takes the bytes to write, not str 'AA'"),
    (lambda r: r.select("4442"), "card_type: takes a card type code (tavrix.CARD_4442 ...), not str '4442'"),
    (lambda r: r.protection("32"), "count: takes a number of card bytes (an int), not str '32'"),
    (lambda r: r.guest_card("5B16E2"), "code: takes the guest card's code (3 bytes) or None, not str"),
    (lambda r: r.guest_card(b"\x5b\x16\xe2").write(list(range(96))), "data: takes the guest card's 96 bytes"),
])
def test_a_wrong_type_on_an_open_reader_is_refused_before_the_reader(simulated_reader, call, argument):
    with tavrix.open(simulated_reader("--fault", "result:0x66").port) as reader:  # any exchange would fail
        with pytest.raises(TypeError) as failure:
            call(reader)
        assert str(failure.value).startswith(argument)
