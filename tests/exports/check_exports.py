#!/usr/bin/env python3
"""Checks the built DLL's export table and stdcall argument sizes against the
export list src/exports/exports.txt (from which the DLL's .def is made), and
its imports against the list in docs/windows.md. The argument sizes are those
of the compiled definitions, so the list holds the hand-written header too."""
import re
import subprocess
import sys
from pathlib import Path

OBJDUMP = "i686-w64-mingw32-objdump"
NM = "i686-w64-mingw32-nm"


def load_table(path):
    """(ordinal, name, args) for each line of the export list: args is the
    number of 32-bit arguments of a function, or "data" for a variable."""
    table = []
    for line in Path(path).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split()
        ordinal, name, argument_bytes, kind = fields[:4]
        if kind == "data":
            table.append((int(ordinal), name, "data"))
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
    dll, table_path, object_dir, imports_doc = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    table = load_table(table_path)
    allowed_imports = load_allowed_imports(imports_doc)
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

    # Only what docs/windows.md allows: the oldest Windows it names depends on it.
    imports = dll_imports(export_text)
    if not imports:
        failures.append("no imports found in the DLL's import tables")
    for dll_name, function in imports:
        if (dll_name, function) not in allowed_imports:
            failures.append(f"imports {function} from {dll_name}, not listed in {imports_doc}")

    for f in failures:
        print("FAIL:", f)
    print(f"export table: {len(table)} entries and {len(imports)} imports checked, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
