"""The checks of the Pythonic layer's arguments: a wrong type is a
TypeError that names the argument and what it takes, before any call of
the library."""
from __future__ import annotations


def _shown(value: object) -> str:
    text = repr(value)
    return f"{type(value).__name__} {text if len(text) <= 40 else text[:37] + '...'}"


def need_int(argument: str, value: object, takes: str) -> int:
    """value as an int, or a TypeError that names the argument and what it takes."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{argument}: takes {takes}, not {_shown(value)}")
    return value


def need_bytes(argument: str, value: object, takes: str) -> bytes:
    """value as bytes (bytes, bytearray, memoryview), or a TypeError that
    names the argument and what it takes; text gets a hint."""
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    hint = f"; bytes.fromhex({value!r}) reads hex text" if isinstance(value, str) else ""
    raise TypeError(f"{argument}: takes {takes}, not {_shown(value)}{hint}")
