"""The exceptions for results other than success, with the tavrix tool's
sentence for each result code (its tests hold the two texts equal)."""
from __future__ import annotations

from . import raw


def describe_result(code: int) -> str:
    """What a result code means, in the tool's words."""
    if code == raw.RC_OK:
        return "success"
    if code == raw.RC_LINK:
        return ("no answer from the reader within 1 s, or a reply that broke off or was "
                "malformed (code 4)")
    if code == raw.RC_VERIFY:
        return ("a reply failed its check byte, or what came back differs from what was sent "
                "(code 10)")
    if code == raw.RC_RECORD:
        return ("the card holds no guest record, or its directory or a block is malformed "
                "(code 16)")
    if code == raw.RC_CARD_TYPE:
        return "the card lacks the 4442 answer-to-reset header (code 17)"
    if 0 < code <= 255:
        return f"the reader refused the command: result byte 0x{code:02X}"
    return f"unexpected result {code}"


class Error(Exception):
    """A call of the library gave a result other than success.

    code: the result code; call: the library function that returned it;
    message: the tool's sentence for the code. str() is "call: message"."""

    def __init__(self, code: int, call: str, message: str = "") -> None:
        self.code = code
        self.call = call
        self.message = message or describe_result(code)
        super().__init__(f"{call}: {self.message}")


class LinkError(Error):
    """Code 4: no port, no answer in time, or a malformed reply."""


class VerifyError(Error):
    """Code 10: a bad check byte, a mismatch, or input the library refused."""


class CardDataError(Error):
    """Codes 16 and 17: the card is not a guest card as the guest card calls expect."""


class ReaderRefused(Error):
    """Any other code from 1 to 255: the reader's own result byte."""


def error_for(code: int, call: str) -> Error:
    """The exception for a result code other than success."""
    if code == raw.RC_LINK:
        return LinkError(code, call)
    if code == raw.RC_VERIFY:
        return VerifyError(code, call)
    if code in (raw.RC_RECORD, raw.RC_CARD_TYPE):
        return CardDataError(code, call)
    if 0 < code <= 255:
        return ReaderRefused(code, call)
    return Error(code, call)


def check(code: int, call: str) -> None:
    """Raises the exception for any result but success."""
    if code != raw.RC_OK:
        raise error_for(code, call)
