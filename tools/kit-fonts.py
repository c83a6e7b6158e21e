#!/usr/bin/env python3
"""Builds the program's bitmap fonts into the staged data tree (argument 1):

  text/bitfont  431 glyphs of 8 x 16 pixels, 16 bytes each (one byte a row, bit 7 left)
  text/bigfont  256 glyphs of 16 x 32 pixels, 64 bytes each (two bytes a row, the right half
                first)

Sources: console-data's default8x16.psf (the code page 437 glyphs), xfonts-terminus'
ter-u16n and ter-u32n (Cyrillic and Central European letters, and the big font). The
program's own glyphs are drawn here: superscript digits (codes 214..223), degree and time
marks (248..253) and the planet and chart signs stored after the first 256 glyphs (codes
129..150 show glyphs 257..278). Glyphs 280 on hold the letters that the language offsets of
the text output select (code pages 1250 and 1251).

The texts the installation writes are Latin-1 (accented letters of names and places) with
the program's own codes among them, so codes 192..255 hold the Latin-1 letters, except the
program's superscripts and marks and code 241, the plus-minus sign of the value-with-error
texts. The Greek letters of star names (codes 224..247) never come from this font: charts
write them in the symbol font, PostScript through its prologue.

Does nothing when both outputs are newer than this script and the source fonts.
"""
import gzip
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

PSF = "/usr/share/consolefonts/default8x16.psf.gz"
TER16 = "/usr/share/fonts/X11/misc/ter-u16n_unicode.pcf.gz"
TER32 = "/usr/share/fonts/X11/misc/ter-u32n_unicode.pcf.gz"

PLUS_MINUS = 241
CP437_LOW = ("\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def latin1_char(code):
    """The character a text byte from 192 up stands for: Latin-1, but the program's plus-minus."""
    return "±" if code == PLUS_MINUS else bytes([code]).decode("latin-1")


def cp437_char(code):
    if code < 32:
        return CP437_LOW[code]
    if code == 127:
        return "⌂"
    return bytes([code]).decode("cp437")


# ---------------------------------------------------------------------------------------------
# Font readers: each gives {unicode code point: list of row bit masks, bit (w-1) = left}.

def read_psf(path):
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        raise SystemExit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [list(data[4 + i * height:4 + (i + 1) * height]) for i in range(count)]
    by_index = glyphs
    table = {}
    if mode & 2:
        raw = data[4 + count * height:]
        values = struct.unpack("<%dH" % (len(raw) // 2), raw[:len(raw) // 2 * 2])
        g, seq = 0, False
        for v in values:
            if v == 0xFFFF:
                g, seq = g + 1, False
            elif v == 0xFFFE:
                seq = True
            elif not seq and g < count:
                table.setdefault(v, glyphs[g])
    return by_index, table


def read_pcf(path, cell_w, cell_h):
    data = gzip.open(path).read()
    if data[:4] != b"\x01fcp":
        raise SystemExit(f"{path}: not a PCF font")
    (count,) = struct.unpack("<i", data[4:8])
    tables = {}
    for i in range(count):
        t, fmt, size, off = struct.unpack("<4i", data[8 + 16 * i:24 + 16 * i])
        tables[t] = (fmt, off)

    def ints(fmt, off, n, kind):
        order = ">" if fmt & 4 else "<"
        size = struct.calcsize(kind)
        return list(struct.unpack(order + kind * n, data[off:off + size * n]))

    # Metrics
    fmt, off = tables[4]
    fmt = struct.unpack("<i", data[off:off + 4])[0]
    metrics = []
    if fmt & 0x100:
        (n,) = ints(fmt, off + 4, 1, "h")
        raw = data[off + 6:off + 6 + 5 * n]
        for i in range(n):
            lsb, rsb, width, asc, desc = (b - 0x80 for b in raw[5 * i:5 * i + 5])
            metrics.append((lsb, rsb, asc, desc))
    else:
        (n,) = ints(fmt, off + 4, 1, "i")
        vals = ints(fmt, off + 8, 6 * n, "h")
        for i in range(n):
            lsb, rsb, width, asc, desc, _ = vals[6 * i:6 * i + 6]
            metrics.append((lsb, rsb, asc, desc))
    # Font ascent from the accelerators (BDF ones preferred)
    acc = tables.get(256) or tables.get(2)
    font_ascent = cell_h - 4
    if acc:
        afmt = struct.unpack("<i", data[acc[1]:acc[1] + 4])[0]
        font_ascent, font_descent = ints(afmt, acc[1] + 12, 2, "i")
    # Bitmaps
    fmt, off = tables[8]
    fmt = struct.unpack("<i", data[off:off + 4])[0]
    (n,) = ints(fmt, off + 4, 1, "i")
    offsets = ints(fmt, off + 8, n, "i")
    sizes = ints(fmt, off + 8 + 4 * n, 4, "i")
    base = off + 8 + 4 * n + 16
    pad = 1 << (fmt & 3)
    unit = 1 << ((fmt >> 4) & 3)
    msb_byte, msb_bit = bool(fmt & 4), bool(fmt & 8)
    glyph_rows = []
    for i in range(n):
        lsb, rsb, asc, desc = metrics[i]
        w, h = rsb - lsb, asc + desc
        stride = ((w + 7) // 8 + pad - 1) // pad * pad
        raw = bytearray(data[base + offsets[i]:base + offsets[i] + stride * h])
        if msb_byte != msb_bit and unit > 1:
            for k in range(0, len(raw), unit):
                raw[k:k + unit] = raw[k:k + unit][::-1]
        if not msb_bit:
            raw = bytearray(int(f"{b:08b}"[::-1], 2) for b in raw)
        rows = [0] * cell_h
        top = font_ascent - asc
        for r in range(h):
            bits = int.from_bytes(raw[r * stride:(r + 1) * stride], "big")
            bits >>= stride * 8 - w  # w bits, bit w-1 = leftmost pixel
            y = top + r
            if 0 <= y < cell_h:
                shift = cell_w - (lsb + w)
                rows[y] = (bits << shift if shift >= 0 else bits >> -shift) & ((1 << cell_w) - 1)
        glyph_rows.append(rows)
    # Encodings
    fmt, off = tables[32]
    fmt = struct.unpack("<i", data[off:off + 4])[0]
    min2, max2, min1, max1, _default = ints(fmt, off + 4, 5, "h")
    cols = max2 - min2 + 1
    total = cols * (max1 - min1 + 1)
    indices = ints(fmt, off + 14, total, "H")
    table = {}
    for k, idx in enumerate(indices):
        if idx != 0xFFFF and idx < n:
            table[((k // cols) + min1) << 8 | ((k % cols) + min2)] = glyph_rows[idx]
    return table


# ---------------------------------------------------------------------------------------------
# Our own glyphs, drawn on an 8 x 16 cell ('#' = ink); the big font doubles them.

def art(*lines):
    rows = [0] * 16
    for y, line in enumerate(lines):
        v = 0
        for x, ch in enumerate(line.ljust(8)[:8]):
            if ch == "#":
                v |= 0x80 >> x
        rows[y] = v
    return rows


TINY_DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", ".##", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
    "h": ["#..", "#..", "###", "#.#", "#.#"], "m": ["...", "##.", "###", "#.#", "#.#"],
    "s": [".##", "#..", ".#.", "..#", "##."],
}


def superscript(key):
    rows = [0] * 16
    for y, line in enumerate(TINY_DIGITS[key]):
        v = 0
        for x, ch in enumerate(line):
            if ch == "#":
                v |= 0x80 >> (x + 2)
        rows[y + 2] = v
    return rows


MARKS = {
    248: art("", "", " ##", "#  #", "#  #", " ##"),            # degree
    249: art("", "", "  #", "  #", " #", " #"),                # minutes
    250: art("", "", " # #", " # #", "# #", "# #"),            # seconds
    251: superscript("h"), 252: superscript("m"), 253: superscript("s"),
}

# Signs shown for codes 129..150 (glyphs 257..278), in the order of the prologue's planet1..22.
SIGNS = [
    art("", " #   #", "  ###", " #   #", " #   #", " #   #", "  ###", "   #", " #####", "   #", "   #"),  # Mercury
    art("", "", "  ###", " #   #", " #   #", " #   #", "  ###", "   #", " #####", "   #", "   #"),     # Venus
    art("", "", "  ###", " # # #", " #####", " # # #", "  ###"),                                   # Earth
    art("", "    ###", "     ##", "  ### #", " #   #", " #   #", " #   #", "  ###"),                  # Mars
    art("", "  #  #", " # # #", "   # #", "  #  #", " ######", "     #", "     #"),                   # Jupiter
    art("", "  #", " ####", "  #", "  # ##", "  ##  #", "  #   #", "     #", "    #"),                 # Saturn
    art("", "   #", "  ###", " # # #", "   #", "  ###", " #   #", " # # #", "  ###"),                 # Uranus
    art("", " # # #", " # # #", " # # #", "  ###", "   #", " #####", "   #", "   #"),                 # Neptune
    art("", "  ###", " #   #", "  ###", "   #", " #####", "   #", "   #"),                           # Pluto
    art("", "   ##", "  ##", " ##", " ##", " ##", "  ##", "   ##"),                                 # Moon
    art("", "", "  ###", " #   #", " # # #", " #   #", "  ###"),                                   # Sun
    art("", "      #", "     #", "  ## #", " #### ", " ####", "  ##"),                              # comet
    art("", "   #", " # # #", "  ###", " #####", "  ###", " # # #", "   #"),                        # asteroid
    art("", "  ###", " #   #", " #   #", " #   #", " #   #", "##   ##", "##   ##"),                  # ascending node
    art("", "##   ##", "##   ##", " #   #", " #   #", " #   #", " #   #", "  ###"),                  # descending node
    art("", "", "   #", "  # #", "  # #", " #   #", " #####"),                                     # triangle
    art("", "", " #####", " #   #", " #   #", " #   #", " #####"),                                 # square
    art("", "", "   #", "  # #", " #   #", "  # #", "   #"),                                       # diamond
    art("", "", "  ###", " #####", " #####", " #####", "  ###"),                                   # disc
    art("", "", "   #", "   #", " #####", "   #", "   #"),                                         # plus
    art("", "", " #   #", "  # #", "   #", "  # #", " #   #"),                                     # cross
    art("", "", "", "", "   ##", "   ##"),                                                         # dot
]


def widen(rows8):
    """An 8 x 16 glyph doubled into a 16 x 32 one."""
    out = []
    for v in rows8:
        w = 0
        for b in range(8):
            if v & (1 << b):
                w |= 3 << (2 * b)
        out += [w, w]
    return out


def build(out_dir):
    by_index, psf_table = read_psf(PSF)
    ter16 = read_pcf(TER16, 8, 16)
    ter32 = read_pcf(TER32, 16, 32)

    def small(ch):
        cp = ord(ch)
        return psf_table.get(cp) or ter16.get(cp) or [0] * 16

    glyphs = [[0] * 16 for _ in range(431)]
    for code in range(256):
        glyphs[code] = list(by_index[code])
    for code in range(192, 256):
        glyphs[code] = small(latin1_char(code))
    for i in range(10):
        glyphs[214 + i] = superscript(str(i))
    for code, rows in MARKS.items():
        glyphs[code] = rows
    for i, rows in enumerate(SIGNS):
        glyphs[257 + i] = rows
    # Letters of the language offsets (code page 1250 for 'c', 1251 for 'j' and 'u').
    for code in range(192, 256):
        glyphs[code + 88] = small(bytes([code]).decode("cp1250"))
    glyphs[168 + 176] = small(bytes([168]).decode("cp1250"))
    glyphs[184 + 161] = small(bytes([184]).decode("cp1250"))
    cyr = {138: 208, 140: 207, 141: 207, 142: 207, 154: 197, 156: 196, 157: 196, 158: 196,
           159: 196, 163: 193, 170: 187, 175: 183, 186: 173, 188: 172, 179: 247}
    for code, offset in cyr.items():
        glyphs[code + offset] = small(bytes([code]).decode("cp1251"))
    for code in range(190, 254):
        glyphs[code + 171] = small(bytes([code]).decode("cp1251"))
    bitfont = bytes(b for rows in glyphs for b in rows)
    assert len(bitfont) == 6896

    big = []
    for code in range(256):
        if 214 <= code <= 223 or 248 <= code <= 253:
            rows = widen(glyphs[code])
        else:
            ch = latin1_char(code) if code >= 192 else cp437_char(code)
            rows = ter32.get(ord(ch)) or widen(glyphs[code])
        big.append(rows)
    # Two bytes a row, the right half first.
    bigfont = bytes(b for rows in big for v in rows for b in (v & 0xFF, (v >> 8) & 0xFF))
    assert len(bigfont) == 16384

    os.makedirs(os.path.join(out_dir, "text"), exist_ok=True)
    for name, blob in (("bitfont", bitfont), ("bigfont", bigfont)):
        final = os.path.join(out_dir, "text", name)
        scratch = final + ".tmp"
        with open(scratch, "wb") as f:
            f.write(blob)
            f.flush()
            os.fsync(f.fileno())
        if os.path.getsize(scratch) != len(blob):
            raise SystemExit(f"{scratch}: short write")
        os.replace(scratch, final)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: kit-fonts.py DATA_TREE")
    out_dir = sys.argv[1]
    for src in (PSF, TER16, TER32):
        if not os.path.exists(src):
            raise SystemExit(f"kit-fonts: missing {src} (install console-data and xfonts-terminus)")
    outputs = [os.path.join(out_dir, "text", n) for n in ("bitfont", "bigfont")]
    if kit_build.up_to_date(outputs, [os.path.abspath(__file__), PSF, TER16, TER32]):
        return
    build(out_dir)


if __name__ == "__main__":
    main()
