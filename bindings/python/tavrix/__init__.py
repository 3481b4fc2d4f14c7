"""TAVRIX: the contact IC-card reader on a serial port, from Python.

    with tavrix.open(port=1) as reader:        # COM1
        reader.power(True)
        reader.select(tavrix.CARD_4442)
        data = reader.read(0, 32)

Every result but success raises tavrix.Error (LinkError, VerifyError,
CardDataError, ReaderRefused). tavrix.raw has every function of the
library one to one. See docs/python.md."""
from .cipher import decrypt, encrypt
from .errors import CardDataError, Error, LinkError, ReaderRefused, VerifyError, describe_result
from .raw import (CARD_102, CARD_1604, CARD_24C64, CARD_24C_SHORT_ADDRESS, CARD_4428, CARD_4442,
                  RC_CARD_TYPE, RC_DEVICE_OPEN, RC_INQUIRE_OK, RC_LINK, RC_OK, RC_RECORD, RC_VERIFY)
from .reader import GuestCard, Reader, open

__all__ = [
    "open", "Reader", "GuestCard", "encrypt", "decrypt", "describe_result",
    "Error", "LinkError", "VerifyError", "CardDataError", "ReaderRefused",
    "CARD_4442", "CARD_4428", "CARD_24C_SHORT_ADDRESS", "CARD_24C64", "CARD_102", "CARD_1604",
    "RC_OK", "RC_LINK", "RC_VERIFY", "RC_RECORD", "RC_CARD_TYPE", "RC_INQUIRE_OK", "RC_DEVICE_OPEN",
]
