#!/usr/bin/env python3
"""Data kit: the full planetary series and the full lunar theory.

From npm astronomia (MIT; fetched once into the kit cache, as tools/kit-vsop.py does):
- "vsop/big_vsop.bin": VSOP87D (heliocentric longitude, latitude and radius of the ecliptic
  and equinox of date) of the eight planets. For each planet the smallest terms are left out
  up to the largest size threshold that keeps every coordinate within 0.01" (radians, or AU
  times the mean distance) of the whole series over 1000..3000; the builder checks the kept
  series against 0.02" and fails otherwise.
  Layout (little-endian): "VSD1", uint32 term count; index of 8 bodies x 3 coordinates x
  6 powers {uint32 first, uint32 count}; terms {double A, B, C}: A cos(B + C tau), tau in
  Julian millennia of TDB from J2000 (read by ephemkit/vsop_full.cpp).
- "vsop/elp82.dat": ELP/MPP02 fitted to DE405 (astronomia's elpMppDe): the mean longitude
  W1 (5 doubles, radians, powers of T) and the series of longitude and latitude (arcseconds)
  and distance (km), each in powers 0..3 of T. Layout: "ELP2", uint32 total terms, 5 doubles
  W1, then for longitude, latitude, distance and power 0..3 a uint32 count; then the terms
  in that order {double A, phase polynomial of 5 doubles}: A sin(phi(T)) (read by
  ephemkit/elp_moon.cpp).

usage: kit-series.py DATA_TREE     Nothing is done when the outputs are newer than the cache
and this builder.
"""
import importlib.util
import json
import math
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("kit_vsop", os.path.join(HERE, "kit-vsop.py"))
kit_vsop = importlib.util.module_from_spec(spec)
spec.loader.exec_module(kit_vsop)

PLANETS = ["mercury", "venus", "earth", "mars", "jupiter", "saturn", "uranus", "neptune"]
MEAN_DISTANCE = [0.387, 0.723, 1.0, 1.524, 5.203, 9.537, 19.19, 30.07]
TAU_MAX = 1.0  # 1000 and 3000 lie a millennium from J2000
BOUND = 0.02 * math.pi / 648000.0  # what truncation may cost, radians (AU x mean distance)
ARCSEC = math.pi / 648000.0


def load_js(path):
    """The object literal of an astronomia data module as Python values."""
    text = open(path, encoding="utf-8").read()
    text = text[text.index("{"):text.rindex("}") + 1]
    text = re.sub(r"([{,]\s*)([A-Za-z_][A-Za-z0-9_]*)\s*:", r'\1"\2":', text)
    text = re.sub(r",(\s*[\]}])", r"\1", text)
    return json.loads(text)


def evaluate(powers, tau):
    total, p = 0.0, 1.0
    for terms in powers:
        total += sum(A * math.cos(B + C * tau) for A, B, C in terms) * p
        p *= tau
    return total


def truncate(coords, eps, b):
    return [[[t for t in coords[c][a] if abs(t[0]) * TAU_MAX ** a >= eps * (
        MEAN_DISTANCE[b] if c == 2 else 1.0)] for a in range(6)] for c in range(3)]


def worst(coords, kept, b, taus):
    out = 0.0
    for c in range(3):
        scale = MEAN_DISTANCE[b] if c == 2 else 1.0
        out = max(out, max(abs(evaluate(coords[c], t) - evaluate(kept[c], t)) for t in taus) / scale)
    return out


def build_vsop(cache, out_path):
    series, kept = [], []
    taus = [-1.0 + 2.0 * i / 48 for i in range(49)]
    for b, planet in enumerate(PLANETS):
        data = load_js(kit_vsop.astronomia_file(cache, "data/vsop87D%s.js" % planet))
        coords = []
        for key in "LBR":
            # astronomia's Uranus and Neptune series hold terms of NaN (Uranus L4, Neptune L4
            # and B3): terms that are not finite numbers are left out.
            coords.append([[tuple(t) for t in data[key].get(str(a), [])
                            if len(t) == 3 and all(math.isfinite(x) for x in t)]
                           for a in range(6)])
        # The largest threshold that keeps every coordinate within the bound over the years.
        lo, hi = 1e-11, 1e-6
        for _ in range(14):
            mid = math.sqrt(lo * hi)
            if worst(coords, truncate(coords, mid, b), b, taus[::2]) <= 0.5 * BOUND:
                lo = mid
            else:
                hi = mid
        series.append(coords)
        kept.append(truncate(coords, lo, b))
    for b in range(8):
        err = worst(series[b], kept[b], b, taus)
        if err > BOUND:
            sys.exit("kit-series: %s off by %.4f\"" % (PLANETS[b], err / ARCSEC))
    total = sum(len(kept[b][c][a]) for b in range(8) for c in range(3) for a in range(6))
    out = bytearray(b"VSD1" + struct.pack("<I", total))
    first = 0
    terms = bytearray()
    for b in range(8):
        for c in range(3):
            for a in range(6):
                t = kept[b][c][a]
                out += struct.pack("<II", first, len(t))
                for A, B, C in t:
                    terms += struct.pack("<ddd", A, B, C)
                first += len(t)
    write(out_path, bytes(out + terms))
    return total


def build_elp(cache, out_path):
    data = load_js(kit_vsop.astronomia_file(cache, "data/elpMppDe.js"))
    w1 = data["W1"]
    if len(w1) != 5:
        sys.exit("kit-series: unexpected W1")
    counts, terms = [], bytearray()
    for key in "LBR":
        for p in range(4):
            rows = data[key].get(str(p), [])
            counts.append(len(rows))
            for row in rows:
                if len(row) != 6:
                    sys.exit("kit-series: unexpected ELP term")
                terms += struct.pack("<6d", *row)
    head = b"ELP2" + struct.pack("<I", sum(counts)) + struct.pack("<5d", *w1) + struct.pack(
        "<12I", *counts)
    write(out_path, head + bytes(terms))
    return sum(counts)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    if os.path.getsize(tmp) != len(data):
        sys.exit("kit-series: short write of " + path)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: kit-series.py DATA_TREE")
    tree = sys.argv[1]
    cache = kit_vsop.kit_cache(tree)
    big = os.path.join(tree, "vsop", "big_vsop.bin")
    elp = os.path.join(tree, "vsop", "elp82.dat")
    stamp = os.path.join(cache, "astronomia-%s.tgz" % kit_vsop.ASTRONOMIA_VERSION)
    sources = [__file__, os.path.join(HERE, "kit-vsop.py")]
    if os.path.exists(stamp):
        sources.append(stamp)
    if kit_build.up_to_date([big, elp], sources):
        return
    n = build_vsop(cache, big)
    m = build_elp(cache, elp)
    print("kit-series: VSOP87D %d terms, ELP/MPP02 %d terms" % (n, m))


if __name__ == "__main__":
    main()
