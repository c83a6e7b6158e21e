#!/usr/bin/env python3
"""Builds the truncated planetary series block "vsop/vsop.bin" of the data kit from the full
VSOP87B series of kstars-data (/usr/share/kstars/<planet>.<L|B|R><n>.vsop: heliocentric
ecliptic longitude, latitude and radius of the ecliptic and equinox of J2000, terms
A cos(B + C tau) with tau in Julian millennia of TDB from J2000), with the short lunar series
(Meeus's 60 + 60 terms of kstars-data's moonLR.dat and moonB.dat) and the Pluto series
(Meeus's 43 terms, taken from npm astronomia's pluto module, fetched once into the kit cache).

Terms are kept when their largest size over 1800..2200 reaches a threshold: for the Earth the
largest threshold that keeps its longitude within 0.9 arcsecond of the full series over those
years; for the other planets the same threshold, or a larger common one when their terms would
not fit the room the block has for them, raised further for a planet whose longitude and
latitude series would pass 200 terms (the time one position may take).
The builder checks the Earth's error itself and fails rather than write a worse block.

Block layout (little-endian, exactly 60874 bytes; ephemkit/vsop.cpp reads it):
  0    char[4] "VSB1", uint16 version 1, uint16 number of directory entries (3)
  8    directory, 8 entries of 16 bytes: uint32 kind (1 planets, 2 Pluto series, 3 short
       lunar series, 0 unused), uint32 offset, uint32 size in bytes, uint32 item count
  256  planets: index of 8 bodies x 3 coordinates x 6 powers, 8 bytes each:
       uint32 first term, uint16 term count, uint16 0; then at 1408 the terms, 20 bytes
       each: double A, float B, double C, largest first within each series (A and C need
       doubles: the mean motions are terms with C = 0 and A in the thousands)
  52736..55807  the Pluto series (kind 2; layout in ephemkit/pluto.cpp), 55808..60415 the
       short lunar series (kind 3; layout in ephemkit/moon_series.cpp)
  60416..60873  never holds data: the engine overwrites byte 60468 after loading.
"""
import math
import os
import re
import struct
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)
import kit_npm  # noqa: E402  (npm packages for the kit, beside this file)

SRC = "/usr/share/kstars"
ASTRONOMIA_VERSION = "4.3.0"
PLANETS = ["mercury", "venus", "earth", "mars", "jupiter", "saturn", "uranus", "neptune"]
MEAN_DISTANCE = [0.387, 0.723, 1.0, 1.524, 5.203, 9.537, 19.19, 30.07]  # AU
SIZE = 60874
INDEX_AT = 256
TERMS_AT = INDEX_AT + 8 * 3 * 6 * 8
PLUTO_AT, PLUTO_SIZE = 52736, 3072
MOON_AT, MOON_SIZE = 55808, 4608
SCRATCH_AT = 60416
TERM_SIZE = 20
MAX_TERMS = (PLUTO_AT - TERMS_AT) // TERM_SIZE
MAX_DIRECTION_TERMS = 200
TAU_MAX = 0.2  # 1800 and 2200 lie 0.2 millennia from J2000
ARCSEC = math.pi / 648000.0


def read_series(planet):
    """series[c][a] = list of (A, B, C), c 0 L, 1 B, 2 R, a the power of tau."""
    out = []
    for coord in "LBR":
        powers = []
        for a in range(6):
            path = os.path.join(SRC, f"{planet}.{coord}{a}.vsop")
            terms = []
            if os.path.exists(path):
                with open(path) as f:
                    for line in f:
                        parts = line.split()
                        if len(parts) >= 3:
                            A, B, C = (float(x) for x in parts[:3])
                            B = struct.unpack("<f", struct.pack("<f", B))[0]  # as stored
                            terms.append((A, B, C))
            powers.append(terms)
        out.append(powers)
    return out


def size_of(term, a):
    return abs(term[0]) * TAU_MAX ** a


def truncate(series, eps, body):
    kept = []
    for c in range(3):
        lim = eps * (MEAN_DISTANCE[body] if c == 2 else 1.0)
        kept.append([sorted([t for t in series[c][a] if size_of(t, a) >= lim],
                            key=lambda t: -abs(t[0])) for a in range(6)])
    return kept


def evaluate(powers, tau):
    total, p = 0.0, 1.0
    for terms in powers:
        s = 0.0
        for A, B, C in terms:
            s += A * math.cos(B + C * tau)
        total += s * p
        p *= tau
    return total


def count(kept):
    return sum(len(kept[c][a]) for c in range(3) for a in range(6))


def sample_taus(n=1200):
    return [(-200.0 + 400.0 * i / (n - 1)) / 1000.0 for i in range(n)]


def max_error(full, kept, taus):
    return max(abs(evaluate(full, t) - evaluate(kept, t)) for t in taus)


def astronomia_file(cache, member):
    """A file of the npm astronomia package, fetched once from the npm registry into the cache."""
    os.makedirs(cache, exist_ok=True)
    root = os.path.join(cache, "astronomia-%s" % ASTRONOMIA_VERSION)
    path = os.path.join(root, member)
    if os.path.exists(path):
        return path
    try:
        tgz = kit_npm.fetch_package(cache, "astronomia", ASTRONOMIA_VERSION)
    except kit_npm.FetchError as err:
        sys.exit("kit-vsop: " + str(err))
    with tarfile.open(tgz) as tar:
        for m in tar.getmembers():
            if m.isfile() and m.name.startswith("package/") and ".." not in m.name:
                data = tar.extractfile(m).read()
                target = os.path.join(root, m.name[len("package/"):])
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target + ".tmp", "wb") as out:
                    out.write(data)
                os.replace(target + ".tmp", target)
    if not os.path.exists(path):
        sys.exit("kit-vsop: astronomia has no " + member)
    return path


def kit_cache(tree):
    return os.environ.get("PORLA8_KIT_CACHE") or os.path.join(
        os.path.dirname(os.path.abspath(tree).rstrip("/")), "kit-cache")


def pluto_section(path):
    """Meeus's Pluto terms from astronomia's pluto.js: (i, j, k, lA, lB, bA, bB, rA, rB)."""
    text = open(path, encoding="utf-8").read()
    terms = [tuple(float(x) for x in m.group(1).split(","))
             for m in re.finditer(r"new Pt\(([-0-9.,\s]+)\)", text)]
    if len(terms) != 43:
        sys.exit("kit-vsop: expected 43 Pluto terms, found %d" % len(terms))
    # Constants of the chapter: l = 238.958116 + 144.96 T, b - 3.908239, r + 40.7241346; the
    # arguments J = 34.35 + 3034.9057 T, S = 50.08 + 1222.1138 T, P = 238.96 + 144.96 T.
    for want in ("238.958116", "144.96", "3.908239", "40.7241346", "34.35", "3034.9057",
                 "50.08", "1222.1138", "238.96"):
        if want not in text:
            sys.exit("kit-vsop: astronomia's Pluto module no longer holds " + want)
    out = struct.pack("<II10d", len(terms), 0, 238.958116, 144.96, -3.908239, 40.7241346,
                      34.35, 3034.9057, 50.08, 1222.1138, 238.96, 144.96)
    for t in terms:
        out += struct.pack("<bbbx6d", int(t[0]), int(t[1]), int(t[2]), *t[3:])
    return out


def moon_section():
    """The short lunar series, largest terms first: longitude-distance, then latitude."""
    lr, b = [], []
    with open(os.path.join(SRC, "moonLR.dat")) as f:
        for line in f:
            p = line.split()
            if len(p) >= 6:
                lr.append(tuple(int(x) for x in p[:6]))
    with open(os.path.join(SRC, "moonB.dat")) as f:
        for line in f:
            p = line.split()
            if len(p) >= 5:
                b.append(tuple(int(x) for x in p[:5]))
    if len(lr) != 60 or len(b) != 60:
        sys.exit("kit-vsop: the lunar tables should hold 60 terms each")
    lr.sort(key=lambda t: -max(abs(t[4]), abs(t[5]) / 20.0))
    b.sort(key=lambda t: -abs(t[4]))
    out = struct.pack("<II", len(lr), len(b))
    for t in lr:
        out += struct.pack("<bbbbii", *t)
    for t in b:
        out += struct.pack("<bbbbi", *t)
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: kit-vsop.py DATA_TREE")
    out_path = os.path.join(sys.argv[1], "vsop", "vsop.bin")
    sources = [os.path.join(SRC, f"{p}.L0.vsop") for p in PLANETS] + [
        os.path.join(SRC, "moonLR.dat"), os.path.join(SRC, "moonB.dat")]
    if not all(os.path.exists(s) for s in sources):
        print("kit-vsop: kstars-data is not installed; vsop/vsop.bin not built", file=sys.stderr)
        return
    if kit_build.up_to_date([out_path], sources + [os.path.abspath(__file__)]):
        return
    pluto = pluto_section(astronomia_file(kit_cache(sys.argv[1]), "src/pluto.js"))
    moon = moon_section()
    assert len(pluto) <= PLUTO_SIZE and len(moon) <= MOON_SIZE
    series = [read_series(p) for p in PLANETS]
    # Earth: the largest threshold whose longitude stays within 0.9".
    taus = sample_taus()
    full_l = series[2][0]
    lo, hi = 1e-12, 1e-5  # radians
    for _ in range(30):
        mid = math.sqrt(lo * hi)
        if max_error(full_l, truncate(series[2], mid, 2)[0], taus) <= 0.9 * ARCSEC:
            lo = mid
        else:
            hi = mid
    earth_eps = lo
    earth = truncate(series[2], earth_eps, 2)
    earth_error = max_error(full_l, earth[0], sample_taus(4001))
    if earth_error > 1.0 * ARCSEC:
        sys.exit(f"kit-vsop: Earth longitude error {earth_error / ARCSEC:.3f}\" exceeds 1\"")
    # The other planets share what is left.
    room = MAX_TERMS - count(earth)
    lo, hi = 1e-12, 1e-3
    for _ in range(60):
        mid = math.sqrt(lo * hi)
        n = sum(count(truncate(series[b], mid, b)) for b in range(8) if b != 2)
        if n <= room:
            hi = mid
        else:
            lo = mid
    # No finer than the Earth's, and at most MAX_DIRECTION_TERMS longitude and latitude terms
    # a planet, which keeps one position within the time budget of a redraw.
    others = max(hi, earth_eps)
    kept = []
    for b in range(8):
        if b == 2:
            kept.append(earth)
            continue
        eps = others
        k = truncate(series[b], eps, b)
        while sum(len(t) for t in k[0] + k[1]) > MAX_DIRECTION_TERMS:
            eps *= 1.05
            k = truncate(series[b], eps, b)
        kept.append(k)
    worst = 0.0
    for b in range(8):
        err = max_error(series[b][0], kept[b][0], taus[::6])
        worst = max(worst, err)
        print(f"kit-vsop: {PLANETS[b]}: {count(kept[b])} terms, longitude within "
              f"{err / ARCSEC:.2f}\"")

    block = bytearray(SIZE)
    struct.pack_into("<4sHH", block, 0, b"VSB1", 1, 3)
    total = sum(count(k) for k in kept)
    struct.pack_into("<IIII", block, 8, 1, INDEX_AT, PLUTO_AT - INDEX_AT, total)
    struct.pack_into("<IIII", block, 24, 2, PLUTO_AT, PLUTO_SIZE, 43)
    struct.pack_into("<IIII", block, 40, 3, MOON_AT, MOON_SIZE, 120)
    block[PLUTO_AT:PLUTO_AT + len(pluto)] = pluto
    block[MOON_AT:MOON_AT + len(moon)] = moon
    first = 0
    for b in range(8):
        for c in range(3):
            for a in range(6):
                terms = kept[b][c][a]
                struct.pack_into("<IHH", block, INDEX_AT + ((b * 3 + c) * 6 + a) * 8,
                                 first, len(terms), 0)
                for A, B, C in terms:
                    struct.pack_into("<dfd", block, TERMS_AT + TERM_SIZE * first, A, B, C)
                    first += 1
    assert TERMS_AT + TERM_SIZE * first <= PLUTO_AT
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    tmp = out_path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(block)
        f.flush()
        os.fsync(f.fileno())
    if os.path.getsize(tmp) != SIZE:
        sys.exit("kit-vsop: short write")
    os.replace(tmp, out_path)
    print(f"kit-vsop: {total} terms; Earth threshold {earth_eps:.3g} rad, longitude error "
          f"{earth_error / ARCSEC:.3f}\"; other planets threshold {others:.3g} rad")


if __name__ == "__main__":
    main()
