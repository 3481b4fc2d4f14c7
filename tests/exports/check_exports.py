#!/usr/bin/env python3
"""Checks the built DLL's export table and stdcall argument sizes against the
table kept in tests/exports/export_table.txt."""
import re
import subprocess
import sys
from pathlib import Path

OBJDUMP = "i686-w64-mingw32-objdump"
NM = "i686-w64-mingw32-nm"


def load_table(path):
    table = []
    for line in Path(path).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        ordinal, name, args = line.split()
        table.append((int(ordinal), name, args))
    return table


def dll_exports(dll):
    """(ordinal, name, rva) for every named export, and the section table."""
    text = subprocess.run([OBJDUMP, "-p", dll], check=True, capture_output=True, text=True).stdout
    base = int(re.search(r"ImageBase\s+([0-9a-fA-F]+)", text).group(1), 16)
    rvas = {}
    for m in re.finditer(r"\[\s*\d+\] \+base\[\s*(\d+)\]\s+([0-9a-fA-F]+) Export RVA", text):
        rvas[int(m.group(1))] = int(m.group(2), 16)
    names = []
    table = text.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    for m in re.finditer(r"\[\s*(\d+)\] (\S+)", table):
        ordinal = int(m.group(1)) + 1  # listed relative to ordinal base 1
        names.append((ordinal, m.group(2), rvas.get(ordinal)))
    return base, names, text


def sections(dll):
    text = subprocess.run([OBJDUMP, "-h", dll], check=True, capture_output=True, text=True).stdout
    found = []
    for m in re.finditer(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+\S+\n\s+(.*)$",
                         text, re.M):
        found.append((m.group(1), int(m.group(3), 16), int(m.group(2), 16), m.group(4)))
    return found


def stdcall_sizes(objects):
    """name -> argument bytes, from the decorated names the compiler gave."""
    sizes = {}
    for obj in objects:
        out = subprocess.run([NM, "-g", "--defined-only", str(obj)], check=True, capture_output=True,
                             text=True).stdout
        for m in re.finditer(r" T _([A-Za-z0-9_]+)@(\d+)$", out, re.M):
            sizes[m.group(1)] = int(m.group(2))
    return sizes


def main():
    dll, table_path, object_dir = sys.argv[1], sys.argv[2], sys.argv[3]
    table = load_table(table_path)
    failures = []

    fmt = subprocess.run([OBJDUMP, "-f", dll], check=True, capture_output=True, text=True).stdout
    if "file format pei-i386" not in fmt:
        failures.append("the DLL is not a 32-bit x86 PE")

    base, exports, export_text = dll_exports(dll)
    got = sorted((o, n) for o, n, _ in exports)
    want = sorted((o, n) for o, n, _ in table)
    if got != want:
        missing = sorted(set(want) - set(got))
        extra = sorted(set(got) - set(want))
        failures.append(f"exports differ: missing {missing[:10]}, unexpected {extra[:10]}")
    if len(exports) != 167:
        failures.append(f"{len(exports)} named exports, expected 167")

    # Functions lie in code, the two variables in writable data; nothing is
    # exported by ordinal alone.
    all_sections = sections(dll)
    data_sections = [(start, size) for n, start, size, flags in all_sections
                     if "CODE" not in flags and n in (".data", ".bss")]
    code_sections = [(start, size) for n, start, size, flags in all_sections if "CODE" in flags]
    for ordinal, name, rva in exports:
        address = base + (rva or 0)
        where = data_sections if name.startswith("?") else code_sections
        if not any(start <= address < start + size for start, size in where):
            failures.append(f"{name} does not lie in a {'data' if name.startswith('?') else 'code'} section")
    address_count = int(re.search(r"Export Address Table\s+([0-9a-fA-F]+)", export_text).group(1), 16)
    if address_count != len(exports):
        failures.append(f"{address_count} exported addresses for {len(exports)} names")

    sizes = stdcall_sizes(Path(object_dir).rglob("*.obj"))
    for ordinal, name, args in table:
        if args == "data":
            continue
        want_bytes = 4 * int(args)
        if name not in sizes:
            failures.append(f"{name}: no stdcall definition found")
        elif sizes[name] != want_bytes:
            failures.append(f"{name}: removes {sizes[name]} bytes, expected {want_bytes}")

    # The import library: stdcall references for the functions, the data
    # symbols under their whole decorated names.
    archive = subprocess.run([NM, str(Path(dll).with_name("libtavrix.dll.a"))], check=True, capture_output=True,
                             text=True).stdout
    symbols = set(line.split()[-1] for line in archive.splitlines() if line.strip() and not line.endswith(":"))
    for ordinal, name, args in table:
        wanted = f"__imp_{name}" if args == "data" else f"_{name}@{4 * int(args)}"
        if wanted not in symbols:
            failures.append(f"the import library lacks {wanted}")

    imports = subprocess.run([OBJDUMP, "-p", dll], check=True, capture_output=True, text=True).stdout
    for dll_name in re.findall(r"DLL Name: (\S+)", imports):
        if dll_name.lower() not in ("kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll"):
            failures.append(f"needs {dll_name} beside it")

    for f in failures:
        print("FAIL:", f)
    print(f"export table: {len(table)} entries checked, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
