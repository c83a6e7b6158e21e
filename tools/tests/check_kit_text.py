#!/usr/bin/env python3
"""The kit's texts in the program's character set: the conversion that every text builder
uses (tools/kit_charset.py) keeps Latin-1 letters, turns typographic marks into their ASCII
forms and other letters into their closest ones, never into '?'; no builder encodes text with
a '?' fallback of its own; and no text file of the installed tree holds a '?' between two
letters (the mark of a letter that a builder could not write).

Usage: check_kit_text.py SOURCE_ROOT DATA_TREE   (exit 0 when all holds, 1 otherwise)
"""

import importlib.util
import os
import re
import sys

CASES = [
    # source text, what the program's text must read
    ("C\u00f4te d\u2019Ivoire", "C\u00f4te d'Ivoire"),
    ("Campbell\u2019s Hydrogen Star", "Campbell's Hydrogen Star"),
    ("Ja\u2018afar", "Ja'afar"),
    ("1900\u20132100 \u2014 \u201cthe list\u201d\u2026", "1900-2100 - \"the list\"..."),
    ("Pu\u0142awy", "Pulawy"),
    ("\u0141\u00f3d\u017a", "L\u00f3dz"),
    ("Hồ Chí Minh", "Ho Ch\u00ed Minh"),
    ("\u0152uvre", "OEuvre"),
    ("\u039c\u03bf\u03c3\u03c7\u03b1\u03c4\u03bf\u03c2", "Moschatos"),
    ("\u041c\u043e\u0441\u043a\u0432\u0430", "Moskva"),
    ("S\u00e3o Tom\u00e9 & Pr\u00edncipe", "S\u00e3o Tom\u00e9 & Pr\u00edncipe"),
]

# A builder's own fallback that writes '?' for what its encoding cannot hold.
OWN_FALLBACK = re.compile(r'encode\(\s*"(?:latin-?1|ascii)"\s*,\s*(?:errors\s*=\s*)?"replace"\s*\)')
LETTER_MARK_LETTER = re.compile(rb"[A-Za-z\xc0-\xff]\?[A-Za-z\xc0-\xff]")


def load_charset(root):
    spec = importlib.util.spec_from_file_location("kit_charset",
                                                  os.path.join(root, "tools", "kit_charset.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def is_text(data):
    head = data[:65536]
    if b"\0" in head:
        return False
    controls = sum(1 for c in head if c < 9 or 13 < c < 32)
    return controls <= len(head) // 100


def main(argv):
    root, tree = argv[1], argv[2]
    failures = []
    charset = load_charset(root)
    for source, expected in CASES:
        got = charset.program_text(source)
        if got != expected:
            failures.append(f"program_text({source!r}) gives {got!r}, expected {expected!r}")
        if b"?" in charset.program_bytes(source):
            failures.append(f"program_bytes({source!r}) holds a '?'")
    tools = os.path.join(root, "tools")
    for name in sorted(os.listdir(tools)):
        if name.startswith("kit") and name.endswith(".py"):
            with open(os.path.join(tools, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    if OWN_FALLBACK.search(line):
                        failures.append(f"tools/{name}:{number}: encodes with a '?' fallback "
                                        "instead of kit_charset.program_text")
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            if not is_text(data):
                continue
            for m in LETTER_MARK_LETTER.finditer(data):
                context = data[max(0, m.start() - 20):m.end() + 20]
                failures.append(f"{os.path.relpath(path, tree)}: '?' for a letter: {context!r}")
                break
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
