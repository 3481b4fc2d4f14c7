#!/usr/bin/env python3
"""Writes a program's manual page (section 1) from its --help texts.

The program's help is the one description of its options, so the page is
made from it at build time and cannot drift: the top help gives NAME,
SYNOPSIS, DESCRIPTION and OPTIONS; each subcommand's help (followed down
through groups such as "code") gives a part of COMMANDS with its arguments
and options; the footer's blocks become sections of their own (the ports,
EXAMPLES, ENVIRONMENT, EXIT STATUS). The help comes in the layout of CLI11:
blocks under a heading that ends in a colon, each entry a term and its
description from the 31st column, long terms on a line of their own.

Usage: man_page.py PROGRAM NAME SUMMARY OUTPUT [SEE_ALSO...]
"""
import re
import subprocess
import sys

DESCRIPTION_COLUMN = 30
# Footer blocks and the section each becomes; a heading may go on after
# its first words ("Ports of this build (...):").
FOOTER_SECTIONS = [("Ports", "PORTS"), ("Examples", "EXAMPLES"), ("Environment", "ENVIRONMENT"),
                   ("Exit status", "EXIT STATUS")]
# Blocks a subcommand's help repeats from the top; the page has them once.
REPEATED = ("Global options", "Exit status")


def help_text(program, words):
    done = subprocess.run([program, *words, "--help"], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{program} {' '.join(words)} --help failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def parse_help(text):
    """The help as its description, its usage and its blocks in order: each
    block a heading and a list of [term, description] or of text lines."""
    lines = text.splitlines()
    usage_at = next(i for i, line in enumerate(lines) if line.startswith("Usage: "))
    parsed = {"description": " ".join(line.strip() for line in lines[:usage_at] if line.strip()),
              "usage": lines[usage_at][len("Usage: "):].strip(), "blocks": []}
    block = None
    for line in lines[usage_at + 1:]:
        if not line.strip():
            continue
        heading = re.match(r"^(\S.*?):(.*)$", line)
        if heading and not line.startswith(" "):
            block = {"heading": heading.group(1), "rest": heading.group(2).strip(), "entries": []}
            parsed["blocks"].append(block)
            continue
        if block is None:
            continue
        if line.startswith(" " * DESCRIPTION_COLUMN) and block["entries"]:
            entry = block["entries"][-1]
            entry[1] = (entry[1] + " " + line.strip()).strip()
            continue
        term_and_text = re.match(r"^ {2}(\S.*?)(?: {2,}(\S.*))?$", line)
        if term_and_text:
            block["entries"].append([term_and_text.group(1), term_and_text.group(2) or ""])
    return parsed


def roff(text):
    """Plain text as roff: backslashes and hyphens escaped, no line that a
    request could take for its own."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    # A list with no blanks ("{4442,4432,...}") may break after each comma.
    text = re.sub(r"([,|])(?=\S)", r"\1\\:", text)
    return "\\&" + text if text[:1] in (".", "'") else text


def tagged(entries, compact=False):
    """Each entry as a tagged paragraph; compact: no blank line between
    them, for lists of short items."""
    out = [".PD 0"] if compact else []
    for term, description in entries:
        out += [".TP", ".B " + roff(term), roff(description)]
    return out + ([".PD"] if compact else [])


def block_named(parsed, start):
    return next((b for b in parsed["blocks"] if b["heading"].startswith(start)), None)


def commands(program, words, parsed):
    """The COMMANDS part of each leaf subcommand under this help."""
    subcommands = block_named(parsed, "Subcommands")
    if subcommands is None:
        return [] if not words else [parsed | {"words": words}]
    found = []
    for name, _ in subcommands["entries"]:
        found += commands(program, words + [name], parse_help(help_text(program, words + [name])))
    return found


def command_part(command):
    out = [".SS " + roff(command["usage"]), roff(command["description"])]
    for block in command["blocks"]:
        if block["heading"].startswith(REPEATED):
            continue
        entries = [e for e in block["entries"] if not e[0].startswith("-h,--help")]
        if entries:
            out += [".PP", roff(block["heading"] + ":"), ".RS 4"] + tagged(entries) + [".RE"]
    return out


def footer_sections(parsed):
    out = []
    for start, section in FOOTER_SECTIONS:
        block = block_named(parsed, start)
        if block is None:
            continue
        out.append(".SH " + section)
        if block["rest"]:
            out.append(roff(block["rest"]))
        if start == "Ports":
            out.append(roff(block["heading"] + "."))
        out += tagged(block["entries"], compact=start in ("Ports", "Exit status"))
    return out


def page(program, name, summary, see_also):
    top = parse_help(help_text(program, []))
    version = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.strip()
    out = [f'.TH {name.upper()} 1 "" "{roff(version)}" "User Commands"',
           ".\\\" Made from the program's --help by cmake/man_page.py; edit the help, not this page.",
           ".ad l", ".nh",
           ".SH NAME", f"{roff(name)} \\- {roff(summary)}",
           ".SH SYNOPSIS", roff(top["usage"]),
           ".SH DESCRIPTION", roff(top["description"]),
           ".SH OPTIONS"]
    out += tagged([e for e in block_named(top, "Options")["entries"]])
    leaves = commands(program, [], top)
    if leaves:
        out.append(".SH COMMANDS")
        for command in leaves:
            out += command_part(command)
    out += footer_sections(top)
    if see_also:
        out += [".SH SEE ALSO", ", ".join(roff(s) for s in see_also)]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    program, name, summary, output = sys.argv[1:5]
    with open(output, "w", encoding="utf-8") as out:
        out.write(page(program, name, summary, sys.argv[5:]))


if __name__ == "__main__":
    main()
