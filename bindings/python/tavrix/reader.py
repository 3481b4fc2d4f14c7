"""The reader on its port, as most scripts want it: bytes in, bytes out,
an exception for every result but success."""
from __future__ import annotations

import ctypes
import threading
from types import TracebackType
from typing import Optional, Type

from . import raw
from .errors import LinkError, check, error_for

PORT_COUNT = raw.PORT_COUNT
GUEST_CARD_BYTES = 96  # block 0, block 1, the record block
GUEST_CODE_BYTES = 3
PROTECTION_STEP = 128  # the reader's count byte holds at most 255
ADDRESS_SPACE = 0x10000  # the low 16 bits of an address travel: beyond, a span would wrap to 0
LENGTH_BYTE = 0x100  # a code's length travels in one byte

# The library drives one port per process: a second open would take over
# the first reader's port without a word.
_open_lock = threading.Lock()
_open_reader: Optional["Reader"] = None


def _bytes_in(data: bytes) -> "ctypes.Array[ctypes.c_ubyte]":
    return (ctypes.c_ubyte * max(len(data), 1)).from_buffer_copy(bytes(data) or b"\0")


def _check_span(address: int, count: int) -> None:
    if address < 0 or count < 0 or address + count > ADDRESS_SPACE:
        raise ValueError(f"address {address}, count {count}: a span lies within 0 to {ADDRESS_SPACE}")


def _hex_in(data: bytes) -> bytes:
    return bytes(data).hex().upper().encode("ascii")


def open(port: int = 1) -> "Reader":  # noqa: A001 - tavrix.open, as the tool's --port
    """Opens COM<port> (1 to 8, as the tool's --port: port=1 is COM1)."""
    global _open_reader
    if not 1 <= port <= PORT_COUNT:
        raise ValueError(f"port {port}: the library serves COM1 to COM{PORT_COUNT}, port=1 to {PORT_COUNT}")
    with _open_lock:
        if _open_reader is not None:
            raise RuntimeError(f"COM{_open_reader.port} is open: the library drives one port at a "
                               "time, close that reader first")
        code = raw.init_com(port - 1)
        if code != raw.RC_OK:
            raw.close_com()  # an open that failed while setting the line leaves the port held
            raise LinkError(code, "init_com",
                            f"cannot open COM{port}: it is absent, or in use by another program")
        _open_reader = Reader(port)
        return _open_reader


class Reader:
    """The reader on an open port; made by tavrix.open, closed by close() or
    at the end of its with block (also when the block raises)."""

    def __init__(self, port: int) -> None:
        self.port = port
        self._open = True

    def __enter__(self) -> "Reader":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return not self._open

    def close(self) -> None:
        """Closes the port; a second close does nothing. Never raises: the
        library's close result tells a script nothing it could act on."""
        global _open_reader
        with _open_lock:
            if self._open:
                raw.close_com()
                self._open = False
                _open_reader = None

    def _ready(self) -> None:
        if not self._open:
            raise ValueError(f"the reader on COM{self.port} is closed")

    def check(self) -> None:
        """Checks that the reader answers: handshake, then inquire."""
        self._ready()
        check(raw.hand_shake(), "hand_shake")
        code = raw.inquire(0)
        if code != raw.RC_INQUIRE_OK:
            raise error_for(raw.RC_VERIFY if code == raw.RC_OK else code, "inquire")

    def select(self, card_type: int) -> None:
        """Selects the card type (tavrix.CARD_4442 ...) for the calls that follow."""
        self._ready()
        check(raw.sele_card(card_type), "sele_card")

    def power(self, on: bool) -> None:
        """Switches card power on or off."""
        self._ready()
        if on:
            check(raw.power_on(), "power_on")
        else:
            check(raw.power_off(), "power_off")

    def read(self, address: int, count: int) -> bytes:
        """count bytes of main memory from address."""
        self._ready()
        _check_span(address, count)
        buffer = (ctypes.c_ubyte * max(count, 1))()
        check(raw.rd_str(0, address, count, buffer), "rd_str")
        return bytes(buffer)[:count]

    def write(self, address: int, data: bytes) -> None:
        """Writes data to main memory from address."""
        self._ready()
        _check_span(address, len(data))
        check(raw.wr_str(0, address, len(data), _bytes_in(data)), "wr_str")

    def present_code(self, code: bytes) -> None:
        """Presents the security code (3 bytes on a 4442 card, 2 on a 4428)."""
        self._ready()
        if len(code) >= LENGTH_BYTE:
            raise ValueError(f"a code of {len(code)} bytes: its length must fit in one byte")
        check(raw.chk_sc_str(0, len(code), _bytes_in(code)), "chk_sc_str")

    def security(self) -> bytes:
        """The 4 bytes of security memory: on a 4442 card the error counter,
        then the code (zeros until the code was presented)."""
        self._ready()
        buffer = (ctypes.c_ubyte * 4)()
        check(raw.rd_sm_str(buffer), "rd_sm_str")
        return bytes(buffer)

    def protection(self, count: int = 32) -> bytes:
        """One byte per card byte from address 0, as the reader reports its
        protection bit: 1 writable, 0 protected (32 on a 4442 card, 1024 on a
        4428)."""
        self._ready()
        _check_span(0, count)
        bits = bytearray()
        for at in range(0, count, PROTECTION_STEP):
            step = min(PROTECTION_STEP, count - at)
            text = ctypes.create_string_buffer(step)
            check(raw.rd_pmbit(0, at, step, text), "rd_pmbit")
            bits += bytes(c - ord("0") for c in text.raw[:step])
        return bytes(bits)

    def guest_card(self, code: Optional[bytes] = None) -> "GuestCard":
        """The guest card in the reader; its code (3 bytes) is needed to write it."""
        self._ready()
        if code is not None and len(code) != GUEST_CODE_BYTES:
            raise ValueError(f"a guest card's code is {GUEST_CODE_BYTES} bytes")
        return GuestCard(self, code)


class GuestCard:
    """A guest card's 96 bytes: block 0 as stored, then block 1 and the
    record block with their enciphered bytes in plain (docs/api.md, "Guest
    card calls")."""

    def __init__(self, reader: Reader, code: Optional[bytes]) -> None:
        self._reader = reader
        self._code = code

    def read(self) -> bytes:
        self._reader._ready()
        text = ctypes.create_string_buffer(2 * GUEST_CARD_BYTES)
        check(raw.mscarddata(text), "mscarddata")
        return bytes.fromhex(text.raw.decode("ascii"))

    def write(self, data: bytes) -> None:
        """Writes block 1 and the record (block 0 is never written); the
        library raises the record's sequence byte and sets the check bytes."""
        self._reader._ready()
        if self._code is None:
            raise ValueError("writing a guest card needs its code: reader.guest_card(code)")
        if len(data) != GUEST_CARD_BYTES:
            raise ValueError(f"a guest card is {GUEST_CARD_BYTES} bytes, not {len(data)}")
        check(raw.msguestcard(_hex_in(data), _hex_in(self._code)), "msguestcard")
