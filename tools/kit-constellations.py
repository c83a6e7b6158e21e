#!/usr/bin/env python3
"""Data kit: the constellation overlays of a fresh install.

Writes three overlay files into "text/" of the data tree:
  constbnd.ove  the IAU boundaries from Stellarium's data/constellation_boundaries.dat (J2000
                points along 782 segments, each naming the constellations on its two sides),
                put back on the B1875 grid on which the boundaries were defined; which
                constellation lies on which side of each segment is taken from the Roman
                (1987) table that astropy ships (CDS VI/42), and the two sources must agree;
  constlin.ove  the figures of Stellarium's western sky culture (constellationship.fab, by HIP
                number) with the J2000 places of d3-celestial and Stellarium's proper motions;
  constlab.ove  the names of KStars' cnames.dat at their label places, and the IAU names of the
                stars brighter than magnitude 3.5 (Stellarium's star_names.fab, as the star-name
                kit reads it) beside their stars, in a colour of their own.
and "text/overlays.txt", the credits of these sources.

Record layout (little-endian): int16 point count n, int16 drawing kind, n points, and for a
one-point record an int16 length and the zero-terminated label text. Unit vectors are of the
engine pair (minus RA, dec): x towards RA 0, y towards RA 270 degrees, z north, x 32767.

usage: kit-constellations.py DATA_TREE
Nothing is done when the outputs are newer than every source.
"""
import importlib.util
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)
import kit_charset  # noqa: E402  (the program's character set, beside this file)

STELLARIUM = "/usr/share/stellarium"
BOUNDARIES = STELLARIUM + "/data/constellation_boundaries.dat"
FIGURES = STELLARIUM + "/skycultures/western/constellationship.fab"
MOTIONS = STELLARIUM + "/stars/default/hip_pm.dat"
NAMES = "/usr/share/kstars/cnames.dat"
ROMAN = "/usr/lib/python3/dist-packages/astropy/coordinates/data/constellation_data_roman87.dat"

# The constellation order of the program (alphabetical by Latin name).
ABBREVIATIONS = (
    "AndAntApsAqrAqlAraAriAurBooCaeCamCncCVnCMaCMiCapCarCasCenCepCetChaCirColComCrACrBCrvCrt"
    "CruCygDelDorDraEquEriForGemGruHerHorHyaHyiIndLacLeoLMiLepLibLupLynLyrMenMicMonMusNorOct"
    "OphOriPavPegPerPhePicPscPsAPupPyxRetSgeSgrScoSclSctSerSexTauTelTriTrATucUMaUMiVelVirVol"
    "Vul")
CONSTELLATIONS = [ABBREVIATIONS[i:i + 3] for i in range(0, len(ABBREVIATIONS), 3)]
NUMBER = {a.upper(): i for i, a in enumerate(CONSTELLATIONS)}
NUMBER.update({"SER1": NUMBER["SER"], "SER2": NUMBER["SER"]})

KIND_LINES, KIND_BOUNDARIES, KIND_NAMES = 1, 2, 3
KIND_STAR_NAMES = 14  # palette colour 14
STAR_NAME_MAGNITUDE = 3.5
GRID_RA = 43200             # B1875 right ascension units per turn (2 s of time)
# Motion unit of the figure points: the drawer adds d x k / 1000 (in 1/32767) to a unit vector,
# k counting steps of 4 / 0.00043493196136663013 days from J2000.
STEP_YEARS = 4.0 / 0.00043493196136663013 / 365.25
MAS = math.pi / 180.0 / 3.6e6


def fail(message):
    sys.exit("kit-constellations: " + message)


def tycho_kit_module(name):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    spec = importlib.util.spec_from_file_location(name[:-3].replace("-", "_"), path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def tycho_kit():
    """kit-tycho.py as a module: it knows how d3-celestial is fetched."""
    return tycho_kit_module("kit-tycho.py")


def d3_star_table(tycho):
    """{hip: (ra, dec, magnitude)} of d3-celestial's stars, degrees of J2000."""
    cache = os.environ.get("PORLA8_KIT_CACHE") or os.path.join(os.path.dirname(TREE), "kit-cache")
    with open(tycho.d3_stars(cache), encoding="utf-8") as src:
        return {int(f["id"]): (f["geometry"]["coordinates"][0], f["geometry"]["coordinates"][1],
                               float(f["properties"]["mag"])) for f in json.load(src)["features"]}


def precession_from_j2000(julian_year):
    """IAU 1976 precession matrix (Lieske 1977): v_epoch = P v_J2000."""
    t = (julian_year - 2000.0) / 100.0
    arcsec = math.pi / 180.0 / 3600.0
    zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t ** 3) * arcsec
    z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t ** 3) * arcsec
    theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t ** 3) * arcsec
    cz, sz, cZ, sZ = math.cos(zeta), math.sin(zeta), math.cos(z), math.sin(z)
    ct, st = math.cos(theta), math.sin(theta)
    return [[cZ * ct * cz - sZ * sz, -cZ * ct * sz - sZ * cz, -cZ * st],
            [sZ * ct * cz + cZ * sz, -sZ * ct * sz + cZ * cz, -sZ * st],
            [st * cz, -st * sz, ct]]


B1875 = precession_from_j2000(1875.0)


def radec_vector(ra, dec):
    """True RA and dec (radians) -> standard unit vector (y towards RA 90 degrees)."""
    return (math.cos(ra) * math.cos(dec), math.sin(ra) * math.cos(dec), math.sin(dec))


def to_b1875(ra_hours, dec_deg):
    v = radec_vector(math.radians(ra_hours * 15.0), math.radians(dec_deg))
    w = [sum(B1875[i][k] * v[k] for k in range(3)) for i in range(3)]
    ra = math.atan2(w[1], w[0]) % (2 * math.pi)
    return ra, math.asin(max(-1.0, min(1.0, w[2])))


def fixed_vector(ra, dec):
    """True RA, dec (radians) -> the file's vector of the engine pair, x 32767."""
    v = radec_vector(ra, dec)
    return [int(round(32767 * c)) for c in (v[0], -v[1], v[2])]


class Roman:
    """The Roman (1987) table: strips of B1875 RA (hours) above a lower dec (degrees)."""

    def __init__(self, path):
        self.rows = []
        with open(path) as src:
            for line in src:
                f = line.split()
                if len(f) == 4 and not line.startswith("#"):
                    self.rows.append((float(f[0]), float(f[1]), float(f[2]), NUMBER[f[3].upper()]))

    def at(self, ra_hours, dec_deg):
        ra_hours %= 24.0
        for lo, hi, dec_lo, number in self.rows:
            if dec_deg >= dec_lo and lo <= ra_hours < hi:
                return number
        return NUMBER["OCT"]


def read_boundary_tokens(path):
    with open(path) as src:
        tokens = src.read().split()
    pos, segments = 0, []
    while pos < len(tokens):
        n = int(tokens[pos])
        points = [(float(tokens[pos + 1 + 2 * i]), float(tokens[pos + 2 + 2 * i])) for i in range(n)]
        pos += 1 + 2 * n
        if tokens[pos] != "2":
            fail("unexpected boundary record at token %d" % pos)
        sides = (NUMBER[tokens[pos + 1].upper()], NUMBER[tokens[pos + 2].upper()])
        pos += 3
        segments.append((points, sides))
    return segments


def boundaries(roman):
    """The records of constbnd.ove, checked against the Roman table."""
    out = bytearray()
    worst = 0.0
    offsets = []
    segments = read_boundary_tokens(BOUNDARIES)
    for points, sides in segments:
        grid = []
        for ra_h, dec_d in points:
            ra, dec = to_b1875(ra_h, dec_d)
            a = ra / (2 * math.pi) * GRID_RA
            e = math.degrees(dec) * 60.0
            ia, ie = int(round(a)) % GRID_RA, int(round(e))
            # Delporte drew a few meridians on odd seconds of time (16h25m15s): they fall
            # between two grid steps and are kept to the nearer one, a second of time off.
            worst = max(worst, abs(2 * a - round(2 * a)) * 15.0 * math.cos(dec), abs(e - ie) * 60.0)
            grid.append((ia, ie, fixed_vector(math.radians(ra_h * 15.0), math.radians(dec_d))))
        pairs = [None] * len(grid)
        for i in range(1, len(grid)):
            (a0, e0, _), (a1, e1, _) = grid[i - 1], grid[i]
            if a0 == a1 and e0 == e1:
                pairs[i] = sides  # a repeated point: no piece, no sides to check
                continue
            if a0 == a1:
                # A meridian piece: the constellations east and west of it at mid height.
                mid = (e0 + e1) / 2.0 / 60.0
                ra_h = a0 * 24.0 / GRID_RA
                # The two sources place a few meridians up to a minute of time apart: the
                # sides are read ever farther out until the table names the file's pair.
                for step in (0.001, 0.005, 0.02):
                    east, west = roman.at(ra_h + step, mid), roman.at(ra_h - step, mid)
                    if {east, west} == set(sides):
                        break
                if step > 0.001:
                    offsets.append("%s/%s at %.4fh" % (CONSTELLATIONS[sides[0]],
                                                       CONSTELLATIONS[sides[1]], ra_h))
                going_south = e1 < e0
                # The look-up answers the high byte for a point south of the piece's start.
                low, high = (west, east) if going_south else (east, west)
            elif e0 == e1:
                mid_ra = ((a0 + ((a1 - a0 + GRID_RA // 2) % GRID_RA - GRID_RA // 2) / 2.0) * 24.0
                          / GRID_RA)
                north, south = roman.at(mid_ra, e0 / 60.0 + 0.01), roman.at(mid_ra, e0 / 60.0 - 0.01)
                low, high = north, south
            else:
                fail("boundary piece off the B1875 grid near RA %.4fh dec %.3f" % points[i])
            if {low, high} != set(sides):
                fail("boundary sides %s/%s disagree with the Roman table (%s/%s) near %s" % (
                    CONSTELLATIONS[sides[0]], CONSTELLATIONS[sides[1]], CONSTELLATIONS[low],
                    CONSTELLATIONS[high], points[i]))
            pairs[i] = (low, high)
        pairs[0] = pairs[1] if len(pairs) > 1 else (sides[0], sides[1])
        out += struct.pack("<hh", len(grid), KIND_BOUNDARIES)
        for (a, e, v), (low, high) in zip(grid, pairs):
            out += struct.pack("<Hhhhhbb", a, e, v[0], v[1], v[2], low, high)
    if worst > 1.0:
        fail("boundary points lie %.2f arcsec from the B1875 grid" % worst)
    if offsets:
        print("kit-constellations: meridians placed apart from the Roman table: %s" %
              ", ".join(sorted(set(offsets))), file=sys.stderr)
    return out, len(segments)


def figures(tycho, stars):
    """The records of constlin.ove: one polyline per run of joined figure segments."""
    motions = tycho.read_motions()

    def point(hip):
        if hip not in stars:
            fail("figure star HIP %d has no place" % hip)
        ra_deg, dec_deg = stars[hip][:2]
        ra, dec = math.radians(ra_deg % 360.0), math.radians(dec_deg)
        pm_ra, pm_dec = motions.get(hip, (0.0, 0.0))  # mas/yr, the first times cos dec
        # d(vector of (-RA, dec))/dt per year.
        lon, dl, dd = -ra, -pm_ra * MAS / max(math.cos(dec), 1e-9), pm_dec * MAS
        dv = (-dl * math.sin(lon) * math.cos(dec) - dd * math.cos(lon) * math.sin(dec),
              dl * math.cos(lon) * math.cos(dec) - dd * math.sin(lon) * math.sin(dec),
              dd * math.cos(dec))
        d = [max(-32767, min(32767, int(round(1000 * 32767 * c * STEP_YEARS)))) for c in dv]
        return fixed_vector(ra, dec) + d

    out = bytearray()
    count = 0
    with open(FIGURES) as src:
        for line in src:
            f = line.split()
            if len(f) < 4 or line.startswith("#"):
                continue
            hips = [int(x) for x in f[2:]]
            runs = []
            for a, b in zip(hips[0::2], hips[1::2]):
                if runs and runs[-1][-1] == a:
                    runs[-1].append(b)
                else:
                    runs.append([a, b])
            for run in runs:
                out += struct.pack("<hh", len(run), KIND_LINES)
                for hip in run:
                    out += struct.pack("<6h", *point(hip))
                count += 1
    return out, count


def star_names(tycho, stars):
    """Label records of the IAU names of the bright stars, at the stars' J2000 places."""
    starnames = tycho_kit_module("kit-starnames.py")
    out = bytearray()
    for hip, names in sorted(starnames.common_names().items()):
        if hip not in stars or stars[hip][2] >= STAR_NAME_MAGNITUDE or not names:
            continue
        ra, dec = stars[hip][0] % 360.0, stars[hip][1]
        text = starnames.latin1(names[0]).encode("latin-1") + b"\0"
        v = fixed_vector(math.radians(ra), math.radians(dec))
        out += struct.pack("<8h", 1, KIND_STAR_NAMES, 0, 0, v[0], v[1], v[2], len(text)) + text
    return out


def names():
    """The records of constlab.ove: each western constellation's name at its label place."""
    out = bytearray()
    count = 0
    section = None
    with open(NAMES, encoding="latin-1") as src:
        for line in src:
            line = line.rstrip("\r\n")
            if line.startswith("C "):
                section = line[2:].strip()
                continue
            if section != "Western" or line.startswith("#") or len(line) < 17:
                continue
            abbreviation, name = line[13:16], line[17:].strip()
            if abbreviation == "Ser":
                continue  # drawn as its two parts, Caput and Cauda
            if abbreviation not in ("SCp", "SCd") and abbreviation.upper() not in NUMBER:
                continue
            ra = (int(line[0:2]) + int(line[2:4]) / 60.0 + int(line[4:6]) / 3600.0) * 15.0
            sign = -1.0 if line[6] == "-" else 1.0
            dec = sign * (int(line[7:9]) + int(line[9:11]) / 60.0 + int(line[11:13]) / 3600.0)
            text = kit_charset.program_text(name).encode("latin-1") + b"\0"
            v = fixed_vector(math.radians(ra), math.radians(dec))
            out += struct.pack("<hhhhhhhh", 1, KIND_NAMES, 0, 0, v[0], v[1], v[2], len(text)) + text
            count += 1
    return out, count


CREDITS = """Constellation overlays of porla8 and their sources

constbnd.ove  IAU constellation boundaries (Delporte 1930, on the B1875 grid), from
              Stellarium's data/constellation_boundaries.dat (stellarium-data, GPL-2+),
              sides checked against Roman (1987), CDS catalogue VI/42, as shipped by astropy
              (BSD-3-Clause).
constlin.ove  Constellation figures of the western sky culture of Stellarium
              (skycultures/western/constellationship.fab, CC BY-SA 4.0), star places from
              d3-celestial (BSD-3-Clause) and proper motions from Stellarium's hip_pm.dat
              (GPL-2+).
constlab.ove  Constellation names and label places from KStars' cnames.dat (kstars-data,
              GPL-2+); the IAU names of the brightest stars from Stellarium's western sky
              culture (star_names.fab, CC BY-SA 4.0) at d3-celestial's places.
"""


def write_atomic(path, data):
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    os.replace(path + ".tmp", path)


def main():
    global TREE
    if len(sys.argv) != 2:
        fail("usage: kit-constellations.py DATA_TREE")
    TREE = os.path.abspath(sys.argv[1])
    text = os.path.join(TREE, "text")
    outputs = [os.path.join(text, n) for n in ("constbnd.ove", "constlin.ove", "constlab.ove",
                                               "overlays.txt")]
    sources = [__file__, BOUNDARIES, FIGURES, MOTIONS, NAMES, ROMAN,
               os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit-starnames.py"),
               "/usr/share/stellarium/skycultures/western/star_names.fab"]
    if kit_build.up_to_date(outputs, sources):
        return
    tycho = tycho_kit()
    for path in sources[1:]:
        if not os.path.exists(path):
            fail("missing %s (install stellarium-data, kstars-data and python3-astropy)" % path)
    os.makedirs(text, exist_ok=True)
    bnd, segments = boundaries(Roman(ROMAN))
    if segments != 782:
        fail("expected 782 boundary segments, read %d" % segments)
    stars = d3_star_table(tycho)
    lin, _ = figures(tycho, stars)
    lab, labels = names()
    lab += star_names(tycho, stars)
    if labels < 88:
        fail("only %d constellation names" % labels)
    write_atomic(outputs[0], bytes(bnd))
    write_atomic(outputs[1], bytes(lin))
    write_atomic(outputs[2], bytes(lab))
    write_atomic(outputs[3], CREDITS.encode("latin-1"))


if __name__ == "__main__":
    main()
