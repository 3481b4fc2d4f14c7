#!/usr/bin/env python3
"""Checks a built tavrix.dll (32-bit or 64-bit) against the export list
src/exports/exports.txt, from which the DLL's .def is made: its machine and
header kind, its export table, the argument sizes of the 32-bit stdcall
definitions (those of the compiled definitions, so the list holds the
hand-written header too), its import library, and its imports against the
list in docs/windows.md.

    check_exports.py --arch x86|x64 DLL EXPORT_LIST OBJECT_DIR WINDOWS_MD"""
import argparse
import re
import struct
import subprocess
import sys
from pathlib import Path

# What each build is: the toolchain's binutils, the PE machine and optional
# header kind, and the line of the export list that names the variables.
ARCHES = {
    "x86": {"tools": "i686-w64-mingw32-", "machine": 0x014C, "magic": 0x10B, "header": "PE32, machine i386"},
    "x64": {"tools": "x86_64-w64-mingw32-", "machine": 0x8664, "magic": 0x20B, "header": "PE32+, machine AMD64"},
}


def load_table(path, arch):
    """(ordinal, name, args) for each line of the export list: args is the
    number of 32-bit arguments of a function, or "data" for a variable,
    whose name is the one the build of this arch exports."""
    table = []
    for line in Path(path).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split()
        ordinal, name, argument_bytes, kind = fields[:4]
        if kind == "data" and len(fields) == 6:
            table.append((int(ordinal), fields[5] if arch == "x64" else name, "data"))
        elif kind == "function" and len(fields) == 4 and int(argument_bytes) % 4 == 0:
            table.append((int(ordinal), name, str(int(argument_bytes) // 4)))
        else:
            raise SystemExit(f"{path}: not a function or data line: {line}")
    return table


IMPORTS_HEADING = "## What the DLL imports"


def load_allowed_imports(path):
    """(dll, function) pairs, lower-cased DLL names, from the table under
    IMPORTS_HEADING in docs/windows.md."""
    text = Path(path).read_text()
    if IMPORTS_HEADING not in text:
        raise SystemExit(f"{path}: no '{IMPORTS_HEADING}' section")
    section = text.split(IMPORTS_HEADING, 1)[1].split("\n## ", 1)[0]
    allowed = {(m.group(1).lower(), m.group(2))
               for m in re.finditer(r"^\| `([^`]+)` \| `([^`]+)` \|", section, re.M)}
    if not allowed:
        raise SystemExit(f"{path}: the '{IMPORTS_HEADING}' table lists no function")
    return allowed


def dll_imports(objdump_text):
    """(dll, function) pairs, lower-cased DLL names, as objdump -p lists them;
    an import by ordinal alone is named '#<ordinal>', a line that cannot be
    read '?<line>', so that neither can pass for a listed function."""
    tables = objdump_text.split("The Import Tables", 1)[1].split("The Export Tables", 1)[0]
    found = []
    for block in re.split(r"\n\s*DLL Name: ", tables)[1:]:
        lines = block.split("\n\n", 1)[0].splitlines()
        dll_name = lines[0].strip().lower()
        for line in lines[1:]:
            if line.strip().startswith("vma:"):
                continue
            entry = re.match(r"^\s+[0-9a-fA-F]+\s+(\d+)\s+(\S+)\s*$", line)
            if not entry:
                found.append((dll_name, f"?{line.strip()}"))
            elif entry.group(2) == "<none>":
                found.append((dll_name, f"#{entry.group(1)}"))
            else:
                found.append((dll_name, entry.group(2)))
    return found


def pe_header(dll):
    """(machine, optional header magic) from the file's own PE header."""
    data = Path(dll).read_bytes()
    if data[:2] != b"MZ":
        return None, None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None, None
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    return machine, magic


def dll_exports(objdump, dll):
    """(ordinal, name, rva) for every named export, and the section table."""
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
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


def sections(objdump, dll):
    text = subprocess.run([objdump, "-h", dll], check=True, capture_output=True, text=True).stdout
    found = []
    for m in re.finditer(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+\S+\n\s+(.*)$",
                         text, re.M):
        found.append((m.group(1), int(m.group(3), 16), int(m.group(2), 16), m.group(4)))
    return found


def stdcall_sizes(nm, objects):
    """name -> argument bytes, from the decorated names the compiler gave."""
    sizes = {}
    for obj in objects:
        out = subprocess.run([nm, "-g", "--defined-only", str(obj)], check=True, capture_output=True,
                             text=True).stdout
        for m in re.finditer(r" T _([A-Za-z0-9_]+)@(\d+)$", out, re.M):
            sizes[m.group(1)] = int(m.group(2))
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--arch", choices=sorted(ARCHES), required=True)
    parser.add_argument("dll")
    parser.add_argument("export_list")
    parser.add_argument("object_dir")
    parser.add_argument("windows_md")
    args = parser.parse_args()
    arch = ARCHES[args.arch]
    objdump, nm = arch["tools"] + "objdump", arch["tools"] + "nm"
    dll, imports_doc = args.dll, args.windows_md
    table = load_table(args.export_list, args.arch)
    allowed_imports = load_allowed_imports(imports_doc)
    failures = []

    machine, magic = pe_header(dll)
    if (machine, magic) != (arch["machine"], arch["magic"]):
        found = "not a PE file" if machine is None else f"machine {machine:#06x}, optional header {magic:#05x}"
        failures.append(f"the DLL is not {arch['header']}: {found}")
        for f in failures:
            print("FAIL:", f)
        return 1

    base, exports, export_text = dll_exports(objdump, dll)
    got = sorted((o, n) for o, n, _ in exports)
    want = sorted((o, n) for o, n, _ in table)
    if got != want:
        missing = sorted(set(want) - set(got))
        extra = sorted(set(got) - set(want))
        failures.append(f"exports differ: missing {missing[:10]}, unexpected {extra[:10]}")
    # The 165 calls, the two variables, then the two calls that put results
    # and causes into words.
    if len(exports) != 169:
        failures.append(f"{len(exports)} named exports, expected 169")

    # Functions lie in code, the two variables in writable data; nothing is
    # exported by ordinal alone.
    all_sections = sections(objdump, dll)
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

    # The 32-bit definitions remove their arguments themselves: each must
    # remove exactly what the list says. 64-bit callers remove their own.
    if args.arch == "x86":
        sizes = stdcall_sizes(nm, Path(args.object_dir).rglob("*.obj"))
        for ordinal, name, count in table:
            if count == "data":
                continue
            want_bytes = 4 * int(count)
            if name not in sizes:
                failures.append(f"{name}: no stdcall definition found")
            elif sizes[name] != want_bytes:
                failures.append(f"{name}: removes {sizes[name]} bytes, expected {want_bytes}")

    # The import library: for the functions the references a host's
    # compiler makes (32-bit: the stdcall _name@N; 64-bit: the plain name),
    # the data symbols under their whole decorated names.
    archive = subprocess.run([nm, str(Path(dll).with_name("libtavrix.dll.a"))], check=True, capture_output=True,
                             text=True).stdout
    symbols = set(line.split()[-1] for line in archive.splitlines() if line.strip() and not line.endswith(":"))
    for ordinal, name, count in table:
        if count == "data":
            wanted = f"__imp_{name}"
        elif args.arch == "x86":
            wanted = f"_{name}@{4 * int(count)}"
        else:
            wanted = name
        if wanted not in symbols:
            failures.append(f"the import library lacks {wanted}")

    # Only what docs/windows.md allows: the oldest Windows it names depends on it.
    imports = dll_imports(export_text)
    if not imports:
        failures.append("no imports found in the DLL's import tables")
    for dll_name, function in imports:
        if (dll_name, function) not in allowed_imports:
            failures.append(f"imports {function} from {dll_name}, not listed in {imports_doc}")

    for f in failures:
        print("FAIL:", f)
    print(f"{args.arch} export table ({arch['header']}): {len(table)} entries and {len(imports)} imports checked, "
          f"{len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
