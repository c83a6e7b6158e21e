#!/usr/bin/env python3
"""Builds the toolbar's bitmap libraries "text/bitmaps.lmp" (16 x 16 buttons) and
"text/bitmap2.lmp" (32 x 32 buttons) into the data tree given as the first argument.

The pictures come from the Tango icon theme (Debian package tango-icon-theme, public domain),
flattened onto the menu bar's light grey and written as 24-bit BMP files; the astronomy
glyphs (star, border, zoom signs) are drawn here. A library is: a 16-bit entry count, then
per entry a 14-byte zero-padded name, the 32-bit offset and the 32-bit length of the BMP
file inside the library, then the BMP files; all little-endian. Skipped when both libraries
are newer than this script.
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

TANGO = "/usr/share/icons/Tango"
BACKGROUND = (239, 239, 239)

# Library name -> Tango icon (folder/name) or None for a glyph of our own, and the glyph's
# overlay ("plus", "minus") where the picture is a Tango icon with a sign on it.
PICTURES = [
    ("print.bmp", "actions/document-print", None),
    ("find.bmp", "actions/edit-find", None),
    ("zoomin.bmp", "actions/system-search", "plus"),
    ("zoomout.bmp", "actions/system-search", "minus"),
    ("up.bmp", "actions/go-up", None),
    ("down.bmp", "actions/go-down", None),
    ("left.bmp", "actions/go-previous", None),
    ("right.bmp", "actions/go-next", None),
    ("zenith.bmp", "actions/go-top", None),
    ("redraw.bmp", "actions/view-refresh", None),
    ("border.bmp", None, "border"),
    ("starcol.bmp", None, "star"),
    ("clock.bmp", "actions/appointment", None),
    ("now.bmp", "actions/media-playback-start", None),
    ("hourfw.bmp", "actions/media-seek-forward", None),
    ("hourbk.bmp", "actions/media-seek-backward", None),
    ("earth.bmp", "categories/gnome-globe", None),
    ("sky.bmp", "status/weather-clear-night", None),
    ("help.bmp", "apps/help-browser", None),
]


def read_png(path):
    """Decodes an 8-bit PNG (grey, RGB, palette, grey+alpha, RGBA; not interlaced) into rows
    of (r, g, b, a) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, palette, trns = 8, b"", None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or interlace:
        raise ValueError("unsupported PNG layout")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        previous = line
        row = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if colour == 0:
                row.append((px[0], px[0], px[0], 255))
            elif colour == 2:
                row.append((px[0], px[1], px[2], 255))
            elif colour == 3:
                r, g, b = palette[px[0]]
                alpha = trns[px[0]] if trns and px[0] < len(trns) else 255
                row.append((r, g, b, alpha))
            elif colour == 4:
                row.append((px[0], px[0], px[0], px[1]))
            else:
                row.append(tuple(px))
        rows.append(row)
    return rows


def flatten(rows):
    out = []
    for row in rows:
        line = []
        for r, g, b, a in row:
            line.append(tuple((c * a + bg * (255 - a)) // 255 for c, bg in zip((r, g, b), BACKGROUND)))
        out.append(line)
    return out


def blank(size):
    return [[BACKGROUND] * size for _ in range(size)]


def put(image, x, y, colour):
    if 0 <= y < len(image) and 0 <= x < len(image):
        image[y][x] = colour


def draw_sign(image, sign):
    """A black plus or minus sign on a white disc in the lower right quarter."""
    n = len(image)
    r = n // 4
    cx, cy = n - r - 1, n - r - 1
    for y in range(n):
        for x in range(n):
            d = math.hypot(x - cx, y - cy)
            if d <= r:
                image[y][x] = (255, 255, 255) if d < r - 0.8 else (60, 60, 60)
    arm = max(2, r - 2)
    thick = max(1, n // 16)
    for i in range(-arm, arm + 1):
        for t in range(thick):
            put(image, cx + i, cy + t - thick // 2, (0, 0, 0))
            if sign == "plus":
                put(image, cx + t - thick // 2, cy + i, (0, 0, 0))


def draw_star(size):
    """A five-pointed yellow star with a dark outline."""
    image = blank(size)
    c = (size - 1) / 2
    outer, inner = size * 0.48, size * 0.2
    points = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rad = outer if k % 2 == 0 else inner
        points.append((c + rad * math.cos(a), c + rad * math.sin(a)))

    def inside(x, y):
        hit = False
        for i in range(10):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % 10]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                hit = not hit
        return hit

    for y in range(size):
        for x in range(size):
            if inside(x + 0.5, y + 0.5):
                edge = not all(inside(x + 0.5 + dx, y + 0.5 + dy)
                               for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                image[y][x] = (120, 80, 0) if edge else (255, 210, 40)
    return image


def draw_border(size):
    """A dark chart with a white frame just inside its edge."""
    image = blank(size)
    m = max(1, size // 8)
    for y in range(m, size - m):
        for x in range(m, size - m):
            frame = x in (m, size - m - 1) or y in (m, size - m - 1)
            image[y][x] = (255, 255, 255) if frame else (20, 30, 70)
    for x, y in ((size // 3, size // 3), (size // 2 + 1, size // 2), (size // 3, 2 * size // 3)):
        put(image, x, y, (255, 255, 200))
    return image


def bmp(image):
    """A 24-bit bottom-up BMP file of the picture."""
    n = len(image)
    row_bytes = (n * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(image):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (row_bytes - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, n, n, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def picture(entry, size):
    name, icon, glyph = entry
    if glyph == "star":
        return draw_star(size)
    if glyph == "border":
        return draw_border(size)
    path = os.path.join(TANGO, "%dx%d" % (size, size), icon + ".png")
    try:
        image = flatten(read_png(path))
    except (OSError, ValueError, KeyError):
        image = draw_star(size)  # a missing picture still gives a button
    if glyph in ("plus", "minus"):
        draw_sign(image, glyph)
    return image


def library(size):
    files = [(entry[0], bmp(picture(entry, size))) for entry in PICTURES]
    offset = 2 + 22 * len(files)
    table, blobs = b"", b""
    for name, data in files:
        table += struct.pack("<14sII", name.encode("ascii"), offset, len(data))
        offset += len(data)
        blobs += data
    return struct.pack("<h", len(files)) + table + blobs


def main():
    out = os.path.join(sys.argv[1], "text")
    os.makedirs(out, exist_ok=True)
    targets = [(os.path.join(out, "bitmaps.lmp"), 16), (os.path.join(out, "bitmap2.lmp"), 32)]
    if kit_build.up_to_date([t for t, _ in targets], [os.path.abspath(__file__)]):
        return
    if not os.path.isdir(TANGO):
        sys.exit("kit-toolbar: the Tango icon theme is missing (Debian package tango-icon-theme)")
    for target, size in targets:
        data = library(size)
        scratch = target + ".tmp"
        with open(scratch, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(scratch, target)


if __name__ == "__main__":
    main()
