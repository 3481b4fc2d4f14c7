"""TAVRIX: the contact IC-card reader on a serial port, from Python.

    with tavrix.open(port=1) as reader:        # COM1
        reader.power(True)
        reader.select(tavrix.CARD_4442)
        data = reader.read(0, 32)

Every result but success raises tavrix.Error (LinkError and its
PortPermissionError and PortNotFoundError, VerifyError, CardDataError,
ReaderRefused and its CodeRefused), with the library's own words for why.
tavrix.raw has every function of the library one to one. See
docs/python.md."""
from ._library import LibraryNotFound
from .cipher import decrypt, encrypt
from .errors import (CardDataError, CodeRefused, Error, LinkError, PortNotFoundError, PortPermissionError,
                     ReaderRefused, VerifyError, describe_result, last_error)
from .raw import (CARD_102, CARD_1604, CARD_24C64, CARD_24C_SHORT_ADDRESS, CARD_4428, CARD_4442,
                  RC_CARD_TYPE, RC_DEVICE_OPEN, RC_INQUIRE_OK, RC_LINK, RC_OK, RC_RECORD, RC_VERIFY)
from .reader import GuestCard, Reader, open

__all__ = [
    "open", "Reader", "GuestCard", "encrypt", "decrypt", "describe_result", "last_error",
    "Error", "LinkError", "PortPermissionError", "PortNotFoundError", "VerifyError", "CardDataError",
    "ReaderRefused", "CodeRefused", "LibraryNotFound",
    "CARD_4442", "CARD_4428", "CARD_24C_SHORT_ADDRESS", "CARD_24C64", "CARD_102", "CARD_1604",
    "RC_OK", "RC_LINK", "RC_VERIFY", "RC_RECORD", "RC_CARD_TYPE", "RC_INQUIRE_OK", "RC_DEVICE_OPEN",
]
