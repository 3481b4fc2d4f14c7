"""The exceptions for results other than success. Their words are the
library's own: tavrix_result_text for what a result code means, and
tavrix_last_error for why the call failed (the call, the stage, the
system's error where there was one)."""
from __future__ import annotations

import ctypes
import errno as errno_codes
import re
from typing import Optional

from . import raw

# The library's cause is one line; this holds it whole.
CAUSE_BYTES = 512
# The system's error number that ends a cause: "(errno 13)" on Linux,
# "(error 5)" on Windows.
SYSTEM_ERROR = re.compile(r"\((errno|error) (\d+)\)$")
PERMISSION = {"errno": {errno_codes.EACCES, errno_codes.EPERM}, "error": {5}}  # 5: access denied
ABSENT = {"errno": {errno_codes.ENOENT, errno_codes.ENXIO, errno_codes.ENODEV}, "error": {2, 3}}  # not found


def describe_result(code: int) -> str:
    """What a result code means, in the library's words (tavrix_result_text)."""
    return raw.tavrix_result_text(code).decode("ascii", "replace")


def last_error() -> str:
    """Why the latest call on this thread failed (tavrix_last_error); empty
    after a success."""
    buffer = ctypes.create_string_buffer(CAUSE_BYTES)
    raw.tavrix_last_error(buffer, CAUSE_BYTES)
    return buffer.value.decode("ascii", "replace")


class Error(Exception):
    """A call of the library gave a result other than success.

    code: the result code; call: the library function that returned it;
    cause: the library's line for why (tavrix_last_error), empty when it
    gave none; device: "COM1" ... when the call was on a port; message: the
    whole text, str() of the exception: the device (unless the cause names
    it), then the cause, or the call and what the code means."""

    def __init__(self, code: int, call: str, message: str = "", *, cause: str = "",
                 device: Optional[str] = None) -> None:
        self.code = code
        self.call = call
        self.cause = cause
        self.device = device
        text = message or cause or f"{call}: {describe_result(code)}"
        # The device first, unless the cause names it (a failed open does).
        self.message = f"{device}: {text}" if device and f"{device} (" not in text else text
        super().__init__(self.message)

    def __str__(self) -> str:
        return self.message


class LinkError(Error):
    """Code 4: no port, no answer in time, or a malformed reply."""


class PortPermissionError(LinkError, PermissionError):
    """The system refused to open the port: its device may not be opened by
    this user (on Windows also a port that another program holds)."""


class PortNotFoundError(LinkError, FileNotFoundError):
    """The port's device does not exist."""


class VerifyError(Error):
    """Code 10: a bad check byte, a mismatch, or input the library refused."""


class CardDataError(Error):
    """Codes 16 and 17: the card is not a guest card as the guest card calls expect."""


class ReaderRefused(Error):
    """Any other code from 1 to 255: the reader's own result byte."""


class CodeRefused(ReaderRefused):
    """The reader refused after a code was presented. attempts_left: what the
    card's error counter allows now (0: the card is blocked for good), or
    None when it could not be read."""

    def __init__(self, code: int, call: str, message: str = "", *, cause: str = "",
                 device: Optional[str] = None, attempts_left: Optional[int] = None) -> None:
        self.attempts_left = attempts_left
        if attempts_left is not None and not message:
            base = cause or f"{call}: {describe_result(code)}"
            left = ("the card is now blocked for good" if attempts_left == 0
                    else f"{attempts_left} attempt{'s' if attempts_left != 1 else ''} left")
            message = f"{base}; {left}"
        super().__init__(code, call, message, cause=cause, device=device)


def open_error_class(cause: str) -> type:
    """LinkError, or its permission or not-found kind by the system's error
    number that ends the cause of a failed open."""
    found = SYSTEM_ERROR.search(cause)
    if found:
        kind, number = found.group(1), int(found.group(2))
        if number in PERMISSION[kind]:
            return PortPermissionError
        if number in ABSENT[kind]:
            return PortNotFoundError
    return LinkError


def error_for(code: int, call: str, *, cause: str = "", device: Optional[str] = None) -> Error:
    """The exception for a result code other than success."""
    if code == raw.RC_LINK:
        return LinkError(code, call, cause=cause, device=device)
    if code == raw.RC_VERIFY:
        return VerifyError(code, call, cause=cause, device=device)
    if code in (raw.RC_RECORD, raw.RC_CARD_TYPE):
        return CardDataError(code, call, cause=cause, device=device)
    if 0 < code <= 255:
        return ReaderRefused(code, call, cause=cause, device=device)
    return Error(code, call, cause=cause, device=device)


def check(code: int, call: str, device: Optional[str] = None) -> None:
    """Raises the exception for any result but success, with the library's
    cause, read at once (the next call would clear it)."""
    if code != raw.RC_OK:
        raise error_for(code, call, cause=last_error(), device=device)
