#!/usr/bin/env python3
"""Follows every link of an unpacked SDK bundle: each relative link of each
Markdown page leads to a file of the bundle (and to a heading of it, when
it names one), and each docs\\FILE that README.txt names is there.

Usage: check_links.py BUNDLE_DIR; prints each broken link, exits 1 if any.
"""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+\s+(.*)$", re.M)


def anchor(heading):
    """The anchor a Markdown viewer gives a heading: lower case, no
    punctuation but hyphens, a hyphen for each blank."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def broken_links(root):
    for page in sorted(root.rglob("*.md")):
        for target in LINK.findall(page.read_text(encoding="utf-8")):
            if re.match(r"^[a-z]+:", target):
                continue  # a web address, not a file of the bundle
            path, _, name = target.partition("#")
            file = (page.parent / path).resolve() if path else page.resolve()
            if not file.is_file() or root.resolve() not in file.parents:
                yield f"{page.relative_to(root)}: {target} leads to no file of the bundle"
            elif name and file.suffix == ".md":
                anchors = {anchor(h) for h in HEADING.findall(file.read_text(encoding="utf-8"))}
                if name not in anchors:
                    yield f"{page.relative_to(root)}: {target}: {file.name} has no such heading"
    readme = root / "README.txt"
    for named in re.findall(r"docs\\([\w.]+\.md)", readme.read_text(encoding="utf-8")):
        if not (root / "docs" / named).is_file():
            yield f"README.txt: docs\\{named} is not in the bundle"


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    broken = list(broken_links(root))
    for line in broken:
        print(line)
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
