"""The library's triplet cipher on bytes: groups of 3 bytes under a 3-byte
key, each group on its own (equal groups give equal results)."""
from __future__ import annotations

import ctypes

from . import raw
from ._arguments import need_bytes
from .errors import check

GROUP_BYTES = 3
KEY_BYTES = 3


def _cipher(call: str, text: bytes, key: bytes) -> bytes:
    text = need_bytes("text", text, f"bytes, groups of {GROUP_BYTES}")
    key = need_bytes("key", key, f"the key's {KEY_BYTES} bytes")
    if len(key) != KEY_BYTES:
        raise ValueError(f"the key is {KEY_BYTES} bytes, not {len(key)}")
    if len(text) % GROUP_BYTES:
        raise ValueError(f"the text is groups of {GROUP_BYTES} bytes: {len(text)} bytes is not")
    data = ctypes.create_string_buffer(bytes(text).hex().upper().encode("ascii"), 2 * len(text) or 1)
    function = raw.encryp_asc if call == "encryp_asc" else raw.unencryp_asc
    check(function(len(text) // GROUP_BYTES, bytes(key).hex().encode("ascii"), data), call)
    return bytes.fromhex(data.raw[:2 * len(text)].decode("ascii"))


def encrypt(text: bytes, key: bytes) -> bytes:
    """text (a multiple of 3 bytes) enciphered under key (3 bytes)."""
    return _cipher("encryp_asc", text, key)


def decrypt(text: bytes, key: bytes) -> bytes:
    """The inverse of encrypt."""
    return _cipher("unencryp_asc", text, key)
