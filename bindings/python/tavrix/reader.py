"""The reader on its port, as most scripts want it: bytes in, bytes out,
an exception for every result but success."""
from __future__ import annotations

import ctypes
import os
import threading
from types import TracebackType
from typing import Optional, Type

from . import raw
from ._arguments import need_bytes as _need_bytes
from ._arguments import need_int as _need_int
from .errors import CodeRefused, Error, check, error_for, last_error, open_error_class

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


# Where each card keeps its error counter, and the bits of it that count.
COUNTER_4442_MASK = 0x07  # byte 0 of the security memory
COUNTER_4428_ADDRESS = 1021


def _bytes_in(data: bytes) -> "ctypes.Array[ctypes.c_ubyte]":
    return (ctypes.c_ubyte * max(len(data), 1)).from_buffer_copy(bytes(data) or b"\0")



def _check_span(address: int, count: int) -> None:
    if address < 0 or count < 0 or address + count > ADDRESS_SPACE:
        raise ValueError(f"address {address}, count {count}: a span lies within 0 to {ADDRESS_SPACE}")


def _hex_in(data: bytes) -> bytes:
    return bytes(data).hex().upper().encode("ascii")


def open(port: int = 1, device: Optional[str] = None) -> "Reader":  # noqa: A001 - as the tool's --port
    """Opens COM<port> (1 to 8, as the tool's --port: port=1 is COM1).

    device, when given, names that port's device or network endpoint
    ("/dev/ttyUSB0", "COM3", "tcp://HOST:PORT", "rfc2217://HOST:PORT"): it
    sets TAVRIX_COM<port> for this process before the open, which is where
    the library reads it.

    A port the system would not open raises PortPermissionError (a
    PermissionError) or PortNotFoundError (a FileNotFoundError), both
    LinkError, with the library's cause in the message."""
    global _open_reader
    _need_int("port", port, f"a port number from 1 to {PORT_COUNT} (port=1 is COM1)")
    if not 1 <= port <= PORT_COUNT:
        raise ValueError(f"port {port}: the library serves COM1 to COM{PORT_COUNT}, port=1 to {PORT_COUNT}")
    if device is not None and (not isinstance(device, str) or not device or "\0" in device):
        raise TypeError(f"device: takes the device's name as text (\"/dev/ttyUSB0\", \"tcp://HOST:PORT\"), "
                        f"not {device!r}")
    with _open_lock:
        if _open_reader is not None:
            raise RuntimeError(f"COM{_open_reader.port} is open: the library drives one port at a "
                               "time, close that reader first")
        if device is not None:
            _name_device(port, device)
        code = raw.init_com(port - 1)
        if code != raw.RC_OK:
            cause = last_error()  # before the close, which would clear it
            raw.close_com()  # an open that failed while setting the line leaves the port held
            raise open_error_class(cause)(code, "init_com", cause=cause, device=f"COM{port}")
        _open_reader = Reader(port)
        return _open_reader


def _name_device(port: int, device: str) -> None:
    """Sets TAVRIX_COM<port> where the library reads it: os.environ reaches
    the C runtime's getenv on POSIX (putenv) and GetEnvironmentVariable on
    Windows (SetEnvironmentVariableW), both in this process."""
    os.environ[f"TAVRIX_COM{port}"] = device


class Reader:
    """The reader on an open port; made by tavrix.open, closed by close() or
    at the end of its with block (also when the block raises)."""

    def __init__(self, port: int) -> None:
        self.port = port
        self._open = True
        self._card_type: Optional[int] = None

    @property
    def device(self) -> str:
        return f"COM{self.port}"

    def _check(self, code: int, call: str) -> None:
        check(code, call, self.device)

    def _attempts_left(self, code_bytes: int, guest_card: bool = False) -> Optional[int]:
        """What the card's error counter allows, read after a refused code;
        None when it cannot be read or the card keeps no counter we know.
        A guest card call leaves its 4442 card powered off: it is powered
        for the read, and off again after it."""
        if guest_card:
            if raw.power_on() != raw.RC_OK:
                return None
            try:
                return self._attempts_left(code_bytes)
            finally:
                raw.power_off()
        card = self._card_type
        if card is None:
            card = {3: raw.CARD_4442, 2: raw.CARD_4428}.get(code_bytes)
        if card == raw.CARD_4442:
            memory = (ctypes.c_ubyte * 4)()
            if raw.rd_sm_str(memory) != raw.RC_OK:
                return None
            return bin(memory[0] & COUNTER_4442_MASK).count("1")
        if card == raw.CARD_4428:
            counter = (ctypes.c_ubyte * 1)()
            if raw.rd_str(0, COUNTER_4428_ADDRESS, 1, counter) != raw.RC_OK:
                return None
            return bin(counter[0]).count("1")
        return None

    def _check_code(self, code: int, call: str, code_bytes: int, guest_card: bool = False) -> None:
        """check for a call that presented a code: a refusal says how many
        attempts the card has left (CodeRefused)."""
        if code == raw.RC_OK:
            return
        cause = last_error()  # before the counter's read, which would clear it
        failure: Error = error_for(code, call, cause=cause, device=self.device)
        if 0 < code <= 255 and code not in (raw.RC_LINK, raw.RC_VERIFY, raw.RC_RECORD, raw.RC_CARD_TYPE):
            failure = CodeRefused(code, call, cause=cause, device=self.device,
                                  attempts_left=self._attempts_left(code_bytes, guest_card))
        raise failure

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
        self._check(raw.hand_shake(), "hand_shake")
        code = raw.inquire(0)
        if code != raw.RC_INQUIRE_OK:
            raise error_for(raw.RC_VERIFY if code == raw.RC_OK else code, "inquire", cause=last_error(),
                            device=self.device)

    def select(self, card_type: int) -> None:
        """Selects the card type (tavrix.CARD_4442 ...) for the calls that follow."""
        self._ready()
        _need_int("card_type", card_type, "a card type code (tavrix.CARD_4442 ...)")
        self._check(raw.sele_card(card_type), "sele_card")
        self._card_type = card_type

    def power(self, on: bool) -> None:
        """Switches card power on or off."""
        self._ready()
        if on:
            self._check(raw.power_on(), "power_on")
        else:
            self._check(raw.power_off(), "power_off")

    def read(self, address: int, count: int) -> bytes:
        """count bytes of main memory from address."""
        self._ready()
        _need_int("address", address, "a card address (an int)")
        _need_int("count", count, "a number of bytes (an int)")
        _check_span(address, count)
        buffer = (ctypes.c_ubyte * max(count, 1))()
        self._check(raw.rd_str(0, address, count, buffer), "rd_str")
        return bytes(buffer)[:count]

    def write(self, address: int, data: bytes) -> None:
        """Writes data to main memory from address."""
        self._ready()
        _need_int("address", address, "a card address (an int)")
        data = _need_bytes("data", data, "the bytes to write")
        _check_span(address, len(data))
        self._check(raw.wr_str(0, address, len(data), _bytes_in(data)), "wr_str")

    def present_code(self, code: bytes) -> None:
        """Presents the security code (3 bytes on a 4442 card, 2 on a 4428).
        A refusal raises CodeRefused with the attempts the card has left."""
        self._ready()
        code = _need_bytes("code", code, "the code's bytes (3 on a 4442 card, 2 on a 4428)")
        if len(code) >= LENGTH_BYTE:
            raise ValueError(f"a code of {len(code)} bytes: its length must fit in one byte")
        self._check_code(raw.chk_sc_str(0, len(code), _bytes_in(code)), "chk_sc_str", len(code))

    def security(self) -> bytes:
        """The 4 bytes of security memory: on a 4442 card the error counter,
        then the code (zeros until the code was presented)."""
        self._ready()
        buffer = (ctypes.c_ubyte * 4)()
        self._check(raw.rd_sm_str(buffer), "rd_sm_str")
        return bytes(buffer)

    def protection(self, count: int = 32) -> bytes:
        """One byte per card byte from address 0, as the reader reports its
        protection bit: 1 writable, 0 protected (32 on a 4442 card, 1024 on a
        4428)."""
        self._ready()
        _need_int("count", count, "a number of card bytes (an int)")
        _check_span(0, count)
        bits = bytearray()
        for at in range(0, count, PROTECTION_STEP):
            step = min(PROTECTION_STEP, count - at)
            text = ctypes.create_string_buffer(step)
            self._check(raw.rd_pmbit(0, at, step, text), "rd_pmbit")
            bits += bytes(c - ord("0") for c in text.raw[:step])
        return bytes(bits)

    def guest_card(self, code: Optional[bytes] = None) -> "GuestCard":
        """The guest card in the reader; its code (3 bytes) is needed to write it."""
        self._ready()
        if code is not None:
            code = _need_bytes("code", code, f"the guest card's code ({GUEST_CODE_BYTES} bytes) or None")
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
        self._reader._check(raw.mscarddata(text), "mscarddata")
        return bytes.fromhex(text.raw.decode("ascii"))

    def write(self, data: bytes) -> None:
        """Writes block 1 and the record (block 0 is never written); the
        library raises the record's sequence byte and sets the check bytes.
        A refused code raises CodeRefused with the attempts the card has left."""
        self._reader._ready()
        data = _need_bytes("data", data, f"the guest card's {GUEST_CARD_BYTES} bytes")
        if self._code is None:
            raise ValueError("writing a guest card needs its code: reader.guest_card(code)")
        if len(data) != GUEST_CARD_BYTES:
            raise ValueError(f"a guest card is {GUEST_CARD_BYTES} bytes, not {len(data)}")
        self._reader._check_code(raw.msguestcard(_hex_in(data), _hex_in(self._code)), "msguestcard",
                                 GUEST_CODE_BYTES, guest_card=True)
