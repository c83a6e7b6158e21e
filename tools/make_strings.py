#!/usr/bin/env python3
"""Builds the language text table "text/strings.dat" from its source.

The source has one entry per line: the text number, a tab, the text. Blank lines and lines
starting with '#' are comments. The source is UTF-8; the table is written in the program's
8-bit character set (Latin-1), and "\\xNN" in a text stands for the raw byte NN (the program's
own glyphs). Line n of the table holds text n; numbers without a text give empty lines.
The same number given twice with the same text is accepted; with different texts it is an
error, so that two modules never silently fight over one text.
"""
import re
import sys


def parse(path):
    texts = {}
    with open(path, encoding="utf-8") as src:
        for lineno, raw in enumerate(src, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            number, tab, text = line.partition("\t")
            if not tab or not number.strip().isdigit():
                sys.exit(f"{path}:{lineno}: expected NUMBER<TAB>text")
            n = int(number)
            if n < 1:
                sys.exit(f"{path}:{lineno}: text numbers start at 1")
            if n in texts and texts[n] != text:
                sys.exit(f"{path}:{lineno}: text {n} is given twice with different texts")
            texts[n] = text
    return texts


def encode(text, where):
    out = bytearray()
    pos = 0
    for m in re.finditer(r"\\x([0-9A-Fa-f]{2})", text):
        out += text[pos:m.start()].encode("latin-1", errors="strict")
        out.append(int(m.group(1), 16))
        pos = m.end()
    try:
        out += text[pos:].encode("latin-1", errors="strict")
    except UnicodeEncodeError as err:
        sys.exit(f"text {where}: not representable in Latin-1: {err}")
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_strings.py strings.src strings.dat")
    texts = parse(sys.argv[1])
    last = max(texts) if texts else 0
    body = b"".join(encode(texts.get(n, ""), n) + b"\n" for n in range(1, last + 1))
    import os
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[2])), exist_ok=True)
    tmp = sys.argv[2] + ".tmp"
    with open(tmp, "wb") as out:
        out.write(body)
    os.replace(tmp, sys.argv[2])


if __name__ == "__main__":
    main()
