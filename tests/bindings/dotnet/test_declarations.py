"""Tavrix.cs against the export list and the library, and its messages
against the library's own texts."""
from conftest import SOURCE, library_texts
from mono import group


def exported_functions():
    """name -> argument count, from the export list."""
    functions = {}
    for line in (SOURCE / "src/exports/exports.txt").read_text().splitlines():
        fields = line.split()
        if fields and not fields[0].startswith("#") and fields[3] == "function":
            functions[fields[1]] = int(fields[2]) // 4
    return functions


def test_every_function_is_declared_and_resolves_in_the_library():
    declared = dict((name, int(count)) for name, count in (line.split() for line in group("declarations")))
    assert declared == exported_functions()
    assert len(declared) == 167  # the 165 calls, tavrix_result_text, tavrix_last_error


EXCEPTIONS = {4: "LinkException", 10: "VerifyException", 16: "CardDataException", 17: "CardDataException",
              1: "ReaderRefusedException", 0x55: "ReaderRefusedException", 255: "ReaderRefusedException",
              256: "TavrixException", -1: "TavrixException"}


def test_messages_are_the_librarys_and_exceptions_follow_the_code():
    texts = library_texts()
    lines = group("messages", stdin="".join(f"{code}\n" for code in texts))
    reported = {int(code): (kind, text) for code, kind, text in (line.split("\t") for line in lines)}
    assert {code: text for code, (_, text) in reported.items()} == texts
    assert {code: reported[code][0] for code in EXCEPTIONS} == EXCEPTIONS


def test_the_cipher():
    assert group("cipher") == []
