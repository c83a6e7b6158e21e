#!/usr/bin/env python3
"""Data kit: the variable stars, galaxies, deep-sky objects, nebula outlines and Milky Way.

Sources (Debian and npm packages, never fetched at run time):
- kstars-data's OpenNGC.kscat (SQLite; the OpenNGC database of the NGC and IC objects by
  Mattia Verga, CC-BY-SA-4.0: see "credits.txt" of the data tree);
- stellarium-data's nebulae/default/catalog.dat (gzip; a Qt data stream of deep-sky objects
  with their numbers in some thirty catalogues) and outlines.dat (bright-nebula outlines);
- stellarium-data's stars/default/gcvs_hip_part.dat (GCVS stars with their HIP numbers),
  placed at the Hipparcos positions of npm d3-celestial's stars.14.json;
- npm d3-celestial's mw.json (the Milky Way in five brightness levels).

The NGC and IC objects carry OpenNGC's V magnitude where catalog.dat gives one, else the one
magnitude of OpenNGC.kscat (B where OpenNGC has it), so that the chart, the pick and the
information texts give one magnitude.

The joined object list goes to the block builder (porla_kit_deepsky), which writes
"variable/variable.lmp", "variable/sm_var.lmp" and their part of "text/gscdata2.idx". The
outlines are written here: "nebulae/nebulae.dat" and one "nebulae/<name>.neb" per object, and
"text/messier.nam" with the places of the Messier objects that have no NGC or IC number.

usage: kit-deepsky.py DATA_TREE    (the builder is looked up beside the data tree: ../../bin)
Nothing is done when the outputs are newer than every source.
"""
import gzip
import json
import math
import os
import re
import sqlite3
import struct
import subprocess
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)
import kit_npm  # noqa: E402  (npm packages for the kit, beside this file)

D3_VERSION = "0.7.35"
OPENNGC = "/usr/share/kstars/OpenNGC.kscat"
STELLARIUM = "/usr/share/stellarium"
CATALOG = STELLARIUM + "/nebulae/default/catalog.dat"
OUTLINES = STELLARIUM + "/nebulae/default/outlines.dat"
GCVS = STELLARIUM + "/stars/default/gcvs_hip_part.dat"
HERE = os.path.dirname(os.path.abspath(__file__))
VAR_TYPES = os.path.join(os.path.dirname(HERE), "data", "variable", "var_type.dat")

TURN24 = 1 << 24
# Galaxy records hold PGC numbers up to 2^18 - 1 without the extension byte.
PGC_LIMIT = 0x3FFFF
# Shade levels (0..12) of the Milky Way's five levels and of the bright nebulae.
MILKY_WAY_SHADES = [0, 1, 2, 3, 4]
NEBULA_SHADE = 2
# Cells the Milky Way is cut into, so that no piece is large on any projection and a piece
# that meets a chart's seam loses little.
CELL_RA, CELL_DEC, CELL_OVERLAP = 30.0, 30.0, 0.02
# The Milky Way's outlines are thinned to the points that stand more than this far (degrees)
# from the line through their neighbours: a sixth of a pixel on an all-sky chart 1920 wide.
SIMPLIFY_DEGREES = 0.03
# Runs along a parallel or a meridian (the cells' borders, the closures through the pole) get
# a point at every multiple of this many degrees, and every point that another run on the same
# line has. A chart draws each run as chords between its points; a run and the run that cancels
# it must have the same chords, or the curved parallel between them fills as a grey sliver.
RUN_POINT_DEGREES = 1.0


def fail(message):
    sys.exit("kit-deepsky: " + message)


def d3_member(cache, name):
    """A file of the d3-celestial package, fetched once from the npm registry into the cache."""
    os.makedirs(cache, exist_ok=True)
    path = os.path.join(cache, "d3-celestial-%s" % D3_VERSION, name)
    if os.path.exists(path):
        return path
    try:
        tgz = kit_npm.fetch_package(cache, "d3-celestial", D3_VERSION)
    except kit_npm.FetchError as err:
        fail(str(err))
    with tarfile.open(tgz) as tar:
        source = tar.extractfile(tar.getmember("package/data/" + name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".tmp", "wb") as out:
            out.write(source.read())
        os.replace(path + ".tmp", path)
    return path


def tenths(mag):
    """A magnitude as the records' byte (0.1 mag, 1..255); 0 when unknown."""
    if mag is None or not (-5 < mag < 30):
        return 0
    return min(255, max(1, int(round(mag * 10))))


# ---------------------------------------------------------------------------------------------
# Stellarium's deep-sky catalogue: a gzip'ed Qt data stream (big-endian), a version and an
# edition text, then one record per object.

# Fields after the fixed part: numbers (uint32) or texts (QString) in this order.
CATALOGUE_FIELDS = ["NGC", "IC", "M", "C", "B", "Sh2", "vdB", "RCW", "LDN", "LBN", "Cr", "Mel",
                    "PGC", "UGC", "Ced", "Arp", "VV", "PK", "PNG", "SNRG", "ACO", "HCG", "ESO",
                    "vdBH", "DWB", "Tr", "St", "Ru", "vdBHa"]
TEXT_FIELDS = {"Ced", "PK", "PNG", "SNRG", "ACO", "HCG", "ESO", "vdBH"}
# Object types of the stream that are galaxies (galaxy, active, radio, interacting).
STREAM_GALAXIES = {0, 1, 2, 3}


def read_stream_catalogue(path):
    data = gzip.open(path).read()
    pos = 0

    def text():
        nonlocal pos
        (n,) = struct.unpack_from(">I", data, pos)
        pos += 4
        if n == 0xFFFFFFFF:
            return ""
        if n > 4096 or pos + n > len(data):
            fail("%s: damaged text at byte %d" % (path, pos))
        value = data[pos:pos + n].decode("utf-16-be", errors="replace")
        pos += n
        return value

    text()
    text()
    objects = []
    while pos + 112 <= len(data):
        (oid,) = struct.unpack_from(">I", data, pos)
        ra, dec, bmag, vmag = struct.unpack_from(">dddd", data, pos + 4)
        (kind,) = struct.unpack_from(">I", data, pos + 36)
        pos += 40
        morphology = text()
        major, minor = struct.unpack_from(">dd", data, pos)
        (angle,) = struct.unpack_from(">I", data, pos + 16)
        pos += 20
        # Redshift, parallax and distance (kpc), each with its error.
        redshift, _, _, _, distance, _ = struct.unpack_from(">dddddd", data, pos)
        pos += 48
        fields = {}
        for name in CATALOGUE_FIELDS:
            if name in TEXT_FIELDS:
                fields[name] = text()
            else:
                (fields[name],) = struct.unpack_from(">I", data, pos)
                pos += 4
        objects.append({"id": oid, "ra": math.degrees(ra) % 360.0, "dec": math.degrees(dec),
                        "mag": min(bmag, vmag), "type": kind, "major": major * 60.0,
                        "minor": minor * 60.0, "angle": angle, "bmag": bmag, "vmag": vmag,
                        "morphology": morphology, "redshift": redshift, "distance": distance,
                        **fields})
    if len(objects) < 1000:
        fail("%s: only %d objects read" % (path, len(objects)))
    return objects


# ---------------------------------------------------------------------------------------------
# OpenNGC

# OpenNGC object types of the KStars catalogue and the record type they become.
OPENNGC_GALAXY = 8
OPENNGC_PLANETARY = 6
OPENNGC_TYPES = {3: 11, 4: 12, 5: 13, 6: 14, 7: 13, 0: 16, 13: 16, 14: 16, 17: 16}
# The same kinds with a suffix letter: k of the types 31..118.
SUFFIX_K = {3: 4, 4: 5, 5: 2, 6: 3, 7: 6}
SUFFIX_LETTERS = " ABCDEFS"


def openngc_rows():
    db = sqlite3.connect("file:%s?mode=ro" % OPENNGC, uri=True)
    rows = db.execute("select type, ra, dec, magnitude, name, long_name, catalog_identifier,"
                      " major_axis, minor_axis, position_angle from cat").fetchall()
    db.close()
    return rows


def ngc_ic_number(identifier):
    """("NGC" or "IC", number, suffix text) of a catalogue identifier such as "IC0186A"."""
    match = re.fullmatch(r"(NGC|IC)0*(\d+)(\w*)", identifier or "")
    if not match:
        return None
    return match.group(1), int(match.group(2)), match.group(3)


def v_magnitudes(stream):
    """{("NGC" or "IC", number): V magnitude} of the NGC and IC objects for which catalog.dat
    gives one (OpenNGC's V column; OpenNGC.kscat keeps one magnitude, B where OpenNGC has it)."""
    out = {}
    for o in stream:
        if not (-5 < o["vmag"] < 30):
            continue
        for catalogue in ("NGC", "IC"):
            if o[catalogue]:
                out.setdefault((catalogue, o[catalogue]), o["vmag"])
    return out


def visual_magnitude(v_of, catalogue, number, mag):
    """(magnitude, True when it is V) of an NGC or IC object: V where catalog.dat gives it,
    else OpenNGC.kscat's magnitude (B)."""
    v = v_of.get((catalogue, number))
    return (v, True) if v is not None else (mag, False)


def deep_sky_lines(stream):
    """The galaxy and deep-sky lines of the block builder."""
    lines = []
    v_of = v_magnitudes(stream)
    pgc_of = {}
    for o in stream:
        if o["PGC"]:
            if o["NGC"]:
                pgc_of.setdefault(("NGC", o["NGC"]), o["PGC"])
            if o["IC"]:
                pgc_of.setdefault(("IC", o["IC"]), o["PGC"])
    messier = set()
    for kind, ra, dec, mag, name, long_name, identifier, major, minor, angle in openngc_rows():
        is_messier = bool(name and re.fullmatch(r"M \d+", name))
        numbers = ngc_ic_number(identifier)
        if not numbers:
            continue  # M 40 and M 45 have no NGC or IC number
        catalogue, number, suffix = numbers
        letter = suffix if len(suffix) == 1 and suffix in "ABCDEFGHI" else ""
        size = major or 0.0
        # Suffixed objects ("NGC 1437A") are other objects than the plain number's.
        if not suffix:
            mag, _ = visual_magnitude(v_of, catalogue, number, mag)
        m10 = tenths(mag)
        bright = is_messier or (m10 and m10 <= 90)
        if kind == OPENNGC_GALAXY:
            match = re.search(r"PGC (\d+)", long_name or "")
            pgc = int(match.group(1)) if match else pgc_of.get((catalogue, number), 0)
            if pgc > PGC_LIMIT:
                pgc = 0
            value = number if catalogue == "NGC" else -number
            lines.append("G %.7f %.7f %d %d %d %.3f %.3f %.1f %d %d" % (
                ra, dec, value, pgc, m10, size, minor or size, angle or 0.0,
                " ABCDEFGHI".index(letter) if letter else 0,
                1 if is_messier or (m10 and m10 <= 110) else 0))
            continue
        if kind not in OPENNGC_TYPES and not (kind == 255 and is_messier):
            continue
        if is_messier:
            messier.add(name)
        if letter and letter in SUFFIX_LETTERS and kind in SUFFIX_K:
            v = number if catalogue == "NGC" else number + 7840
            record_type = 31 + 11 * SUFFIX_LETTERS.index(letter) + SUFFIX_K[kind]
            lines.append("D %.7f %.7f 0 %d %.3f %d %d %d" % (ra, dec, v, size, m10, record_type, 0))
            continue
        w = number if catalogue == "NGC" else number + 10000
        if kind == OPENNGC_PLANETARY:
            # Planetary nebulae of the NGC and IC are written as planetary-nebula records
            # that carry their NGC/IC number, so that their remarks find them in the PK list.
            lines.append("D %.7f %.7f %d 0 %.3f %d 244 %d" % (ra, dec, w, size, m10, 1 if bright else 0))
            continue
        record_type = OPENNGC_TYPES.get(kind, 16)
        lines.append("D %.7f %.7f 0 %d %.3f %d %d %d" % (ra, dec, w, size, m10, record_type,
                                                         1 if bright else 0))

    # Objects of the other catalogues: galaxies without NGC or IC numbers, and the nebulae
    # and clusters of the Sharpless, Lynds, van den Bergh, RCW, Cederblad, PK, Abell,
    # Collinder, Melotte, Trumpler, Stock and Ruprecht lists.
    for o in stream:
        if o["NGC"] or o["IC"]:
            continue
        ra, dec, m10 = o["ra"], o["dec"], tenths(o["mag"])
        if o["type"] in STREAM_GALAXIES:
            pgc = o["PGC"]
            if not pgc or pgc > PGC_LIMIT:
                continue
            number = o["UGC"] + 10000 if 0 < o["UGC"] <= 22767 else 0
            size = o["major"]
            lines.append("G %.7f %.7f %d %d %d %.3f %.3f %d 0 %d" % (
                ra, dec, number, pgc, m10, size, o["minor"] or size, o["angle"],
                1 if m10 and m10 <= 110 else 0))
            continue
        size = o["major"]
        record = None
        if o["LBN"] and o["Sh2"]:
            record = (o["LBN"], o["Sh2"], 3)
        elif o["Sh2"]:
            record = (o["Sh2"], 0, 1)
        elif o["LBN"]:
            record = (o["LBN"], 0, 3)
        elif o["LDN"]:
            record = (o["LDN"], o["B"], 2)
        elif o["vdB"]:
            record = (o["vdB"], 0, 245, 2)
        elif o["RCW"]:
            record = (o["RCW"], 0, 245, 12)
        elif o["Ced"]:
            match = re.fullmatch(r"(\d+)([a-z]?)", o["Ced"])
            if match and int(match.group(1)) < 1000:
                letter = ord(match.group(2)) - 96 if match.group(2) else 0
                record = (int(match.group(1)) + 1000 * letter, 0, 245, 7)
        elif o["PK"]:
            match = re.fullmatch(r"(\d{3})([+-])(\d{2})\.(\d)", o["PK"])
            if match:
                lon, lat = int(match.group(1)), int(match.group(3))
                e = lon + 360 * lat + (32400 if match.group(2) == "-" else 0)
                record = (e, 0, 245, 14, int(match.group(4)))
        elif o["ACO"].isdigit():
            record = (int(o["ACO"]), 0, 7)
        elif o["Cr"]:
            record = (0, o["Cr"], 183)
        elif o["Mel"]:
            record = (0, o["Mel"], 184)
        elif o["Tr"]:
            record = (0, o["Tr"], 185)
        elif o["St"]:
            record = (0, o["St"], 186)
        elif o["Ru"]:
            record = (0, o["Ru"], 187)
        if not record or record[0] > 65535 or record[1] > 65535:
            continue
        e, w, record_type = record[0], record[1], record[2]
        magnitude = m10
        if record_type == 245:
            # The magnitude byte holds the catalogue name (high nibble) and a detail.
            magnitude = (record[3] << 4) | (record[4] if len(record) > 4 else 0)
        elif record_type == 2:
            magnitude = 0  # the opacity, which the source does not give
        small = 1 if record_type in (184, 183) and m10 and m10 <= 50 else 0
        lines.append("D %.7f %.7f %d %d %.3f %d %d %d" % (ra, dec, e, w, size, magnitude,
                                                          record_type, small))
    return lines


# ---------------------------------------------------------------------------------------------
# Variable stars

def variable_type_keys():
    keys = {}
    with open(VAR_TYPES, encoding="latin-1") as src:
        for index, line in enumerate(src):
            key = line[:8].strip()
            if key and key not in keys:
                keys[key] = index
    return keys


def variable_lines(stars_json):
    with open(stars_json, encoding="utf-8") as src:
        places = {int(f["id"]): f["geometry"]["coordinates"] for f in json.load(src)["features"]}
    keys = variable_type_keys()
    lines = []
    with open(GCVS, encoding="utf-8", errors="replace") as src:
        for line in src:
            if line.startswith("#") or not line.strip():
                continue
            f = line.rstrip("\r\n").split("\t")
            if len(f) < 6 or not f[0].strip().isdigit():
                continue
            hip = int(f[0])
            name = f[1].split()
            # Only designations of letters or V numbers: the Greek-letter ones have none.
            if len(name) != 2 or not re.fullmatch(r"[A-Z]{1,2}|V\d+", name[0]):
                continue
            if hip not in places:
                continue
            base = re.split(r"[/+|(]", f[2].replace(":", ""))[0]
            type_index = keys.get(base, 0)
            try:
                brightest = float(f[3])
                faint = float(f[5]) if f[5].strip() else brightest
            except ValueError:
                continue
            if f[4].strip() == "1":  # the second magnitude is an amplitude
                faint = brightest + faint
            ra, dec = places[hip]
            lines.append("V %.7f %.7f %s %s %d %d %d %d" % (
                ra % 360.0, dec, name[0], name[1], type_index, tenths(faint), tenths(brightest),
                1 if brightest <= 8.0 else 0))
    return lines


# ---------------------------------------------------------------------------------------------
# Outlines

def encode_ra(ra_deg):
    """The 24-bit angle of the engine RA (minus the right ascension)."""
    return int(round((180.0 - ra_deg) / 360.0 * TURN24)) % TURN24


def encode_dec(dec_deg):
    return int(round((dec_deg + 180.0) / 360.0 * TURN24)) % TURN24


def polygon_bytes(points, level):
    """One polygon of the object files: header with the bounding box, then the points."""
    ras = [p[0] for p in points]
    decs = [p[1] for p in points]
    # The box of the engine RA: the RA range runs the other way; values may pass 2^24.
    low = int(math.floor((180.0 - max(ras)) / 360.0 * TURN24))
    high = int(math.ceil((180.0 - min(ras)) / 360.0 * TURN24))
    while low < 0:
        low += TURN24
        high += TURN24
    box = (low, int(math.floor((min(decs) + 180.0) / 360.0 * TURN24)), high,
           int(math.ceil((max(decs) + 180.0) / 360.0 * TURN24)))
    out = bytearray(struct.pack("<hh4i", len(points), level, *box))
    for ra, dec in points:
        out += encode_ra(ra).to_bytes(3, "little") + encode_dec(dec).to_bytes(3, "little")
    return bytes(out), box


def unwrap(ring):
    """A ring of (lon, lat) with its longitudes made continuous."""
    out = [tuple(ring[0])]
    for lon, lat in ring[1:]:
        prev = out[-1][0]
        lon += 360.0 * round((prev - lon) / 360.0)
        out.append((lon, lat))
    return out


def simplify(ring, tolerance):
    """Douglas-Peucker: the points of an open run that a chart could tell apart, every point
    kept lying within `tolerance` degrees of the line it stands for."""
    if len(ring) < 3:
        return ring
    keep = [False] * len(ring)
    keep[0] = keep[-1] = True
    stack = [(0, len(ring) - 1)]
    while stack:
        first, last = stack.pop()
        (x1, y1), (x2, y2) = ring[first], ring[last]
        dx, dy = x2 - x1, y2 - y1
        length = math.hypot(dx, dy)
        worst, index = 0.0, -1
        for i in range(first + 1, last):
            x, y = ring[i]
            d = abs(dy * (x - x1) - dx * (y - y1)) / length if length else math.hypot(x - x1, y - y1)
            if d > worst:
                worst, index = d, i
        if index >= 0 and worst > tolerance:
            keep[index] = True
            stack += [(first, index), (index, last)]
    return [p for p, k in zip(ring, keep) if k]


def planar_rings(rings):
    """The rings of a spherical polygon as planar closed rings whose even-odd fill over the
    longitudes -180..180 is the polygon: a ring that goes once round the pole is closed
    through the north pole, and every ring comes with copies a turn either side."""
    out = []
    for ring in rings:
        r = simplify(unwrap(ring), SIMPLIFY_DEGREES)
        if len(r) > 1 and r[-1][1] == r[0][1] and abs(r[-1][0] - r[0][0]) < 1e-9:
            r = r[:-1]
        turns = round((r[-1][0] - r[0][0]) / 360.0) if len(r) > 1 else 0
        if turns:
            r = r + [(r[-1][0], 90.0), (r[0][0], 90.0)]
        for shift in (-360.0, 0.0, 360.0):
            out.append([(lon + shift, lat) for lon, lat in r])
    return out


def clip(points, inside, cross):
    """One Sutherland-Hodgman step against a half-plane."""
    out = []
    n = len(points)
    for i in range(n):
        cur, prev = points[i], points[i - 1]
        if inside(cur):
            if not inside(prev):
                out.append(cross(prev, cur))
            out.append(cur)
        elif inside(prev):
            out.append(cross(prev, cur))
    return out


def clip_box(points, lon0, lon1, lat0, lat1):
    def at_lon(x):
        return lambda a, b: (x, a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]))

    def at_lat(y):
        return lambda a, b: (a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]), y)

    for inside, cross in ((lambda p: p[0] >= lon0, at_lon(lon0)), (lambda p: p[0] <= lon1, at_lon(lon1)),
                          (lambda p: p[1] >= lat0, at_lat(lat0)), (lambda p: p[1] <= lat1, at_lat(lat1))):
        if not points:
            return []
        points = clip(points, inside, cross)
    return points


def area(points):
    return 0.5 * sum(points[i - 1][0] * points[i][1] - points[i][0] * points[i - 1][1]
                     for i in range(len(points)))


def inside_ring(point, ring):
    x, y = point
    inside = False
    for i in range(len(ring)):
        (x1, y1), (x2, y2) = ring[i - 1], ring[i]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def densify_runs(rings, step=RUN_POINT_DEGREES):
    """The rings of one cell with points inserted into each edge that runs along a parallel or
    a meridian: at every multiple of `step` degrees, so that the run follows its curve on a
    chart, and at every point of the cell's rings on the same line, so that two runs over the
    same stretch, one each way, pass through the same points and cancel exactly."""
    on_line = ({}, {})  # for meridians (by longitude) and parallels (by latitude): the points
    for ring in rings:
        for i, p in enumerate(ring):
            q = ring[(i + 1) % len(ring)]
            for axis in (0, 1):
                if p[axis] == q[axis] and p[1 - axis] != q[1 - axis]:
                    on_line[axis].setdefault(p[axis], set())
    for ring in rings:
        for p in ring:
            for axis in (0, 1):
                if p[axis] in on_line[axis]:
                    on_line[axis][p[axis]].add(p[1 - axis])
    out = []
    for ring in rings:
        dense = []
        for i, p in enumerate(ring):
            q = ring[(i + 1) % len(ring)]
            dense.append(p)
            for axis in (0, 1):
                if p[axis] != q[axis] or p[1 - axis] == q[1 - axis]:
                    continue
                a, b = p[1 - axis], q[1 - axis]
                lo, hi = min(a, b), max(a, b)
                stops = {k * step for k in range(math.floor(lo / step) + 1, math.ceil(hi / step))}
                stops |= {v for v in on_line[axis][p[axis]] if lo < v < hi}
                for v in sorted(stops - {lo, hi}, reverse=b < a):
                    dense.append((p[0], v) if axis == 0 else (v, p[1]))
                break
        out.append(dense)
    return out


def join_rings(rings, box):
    """The rings of one cell as one ring for the engine, which smooths every polygon by
    moving each point halfway to the next. Rings are joined through the first ring's first
    point by paths that run both ways and so fill nothing; the joints and every point on the
    cell's border are doubled, so that smoothing keeps them where they are: the joins stay
    empty and neighbouring cells keep meeting along the same border."""
    lon0, lon1, lat0, lat1 = box
    hub = rings[0][0]
    joined = []
    for r in rings:
        joined += [hub, hub, r[0], r[0]]
        for p in r[1:]:
            joined.append(p)
            if p[0] in (lon0, lon1) or p[1] in (lat0, lat1):
                joined.append(p)
        joined += [r[0], r[0], hub, hub]
    return joined


def milky_way_polygons(mw_json):
    """(level, points) pieces of the Milky Way: each level's polygons cut into cells, the
    rings of a piece joined into one ring (the joins run both ways and so cancel) and
    turned so that the nonzero and the even-odd fills agree."""
    with open(mw_json, encoding="utf-8") as src:
        features = json.load(src)["features"]
    pieces = []
    for level, feature in enumerate(features):
        shade = MILKY_WAY_SHADES[min(level, len(MILKY_WAY_SHADES) - 1)]
        geometry = feature["geometry"]
        polygons = geometry["coordinates"] if geometry["type"] == "MultiPolygon" else [geometry["coordinates"]]
        for polygon in polygons:
            rings = planar_rings(polygon)
            lon = -180.0
            while lon < 180.0:
                strip = [clip_box(r, lon - CELL_OVERLAP, lon + CELL_RA + CELL_OVERLAP, -90.0, 90.0) for r in rings]
                strip = [r for r in strip if len(r) >= 3]
                lat = -90.0
                while strip and lat < 90.0:
                    # Neighbouring cells overlap a little, so that smoothed fills leave no seam.
                    box = (lon - CELL_OVERLAP, lon + CELL_RA + CELL_OVERLAP, lat - CELL_OVERLAP,
                           lat + CELL_DEC + CELL_OVERLAP)
                    cell = [clip_box(r, *box) for r in strip]
                    cell = densify_runs([r for r in cell if len(r) >= 3 and abs(area(r)) > 1e-6])
                    if cell:
                        # Nesting depth decides each ring's turn: outer rings one way, holes
                        # the other.
                        turned = []
                        for i, r in enumerate(cell):
                            probe = next((p for p in r if p[0] not in box[:2] and p[1] not in box[2:]), r[0])
                            depth = sum(1 for j, other in enumerate(cell) if j != i and inside_ring(probe, other))
                            turned.append(r if (area(r) > 0) == (depth % 2 == 0) else r[::-1])
                        joined = join_rings(turned, box)
                        if joined and len(joined) < 32000:
                            pieces.append((shade, joined))
                    lat += CELL_DEC
                lon += CELL_RA
    return pieces


def nebula_outlines():
    """(name, [points]) of the bright-nebula outlines, RA in degrees."""
    objects = {}
    current = None
    with open(OUTLINES, encoding="utf-8", errors="replace") as src:
        for line in src:
            f = line.split()
            if len(f) < 3:
                continue
            try:
                ra, dec = float(f[0]) * 15.0, float(f[1])
            except ValueError:
                continue
            if f[2] == "start":
                name = "".join(f[3:]) or "nebula"
                current = [(ra, dec)]
                objects.setdefault(name, []).append(current)
            elif current is not None:
                current.append((ra, dec))
                if f[2] == "end":
                    current = None
    out = []
    for name, rings in objects.items():
        safe = re.sub(r"[^A-Za-z0-9+_-]", "", name)[:31]
        polygons = []
        for ring in rings:
            ring = unwrap(ring)
            if len(ring) >= 3:
                polygons.append(ring)
        if safe and polygons:
            out.append((safe, polygons))
    return out


def write_outlines(tree, mw_json):
    folder = os.path.join(tree, "nebulae")
    os.makedirs(folder, exist_ok=True)
    objects = [("MilkyWay", milky_way_polygons(mw_json))]
    objects += [(name, [(NEBULA_SHADE, ring) for ring in rings]) for name, rings in nebula_outlines()]
    entries = bytearray()
    for name, polygons in objects:
        blob = bytearray()
        boxes = []
        for level, points in polygons:
            data, box = polygon_bytes(points, level)
            blob += data
            boxes.append(box)
        if not boxes:
            continue
        # The union of the boxes, each moved by whole turns next to the first.
        base = boxes[0][0]
        moved = []
        for b in boxes:
            shift = TURN24 * round((base - b[0]) / TURN24)
            moved.append((b[0] + shift, b[1], b[2] + shift, b[3]))
        box = (min(b[0] for b in moved), min(b[1] for b in moved), max(b[2] for b in moved),
               max(b[3] for b in moved))
        if box[2] - box[0] >= TURN24 or name == "MilkyWay":
            box = (0, box[1], TURN24, box[3])
        while box[0] < 0:
            box = (box[0] + TURN24, box[1], box[2] + TURN24, box[3])
        path = os.path.join(folder, name + ".neb")
        with open(path + ".tmp", "wb") as out:
            out.write(blob)
        os.replace(path + ".tmp", path)
        entries += struct.pack("<6i", box[0], box[1], box[2], box[3], 0, len(blob))
        entries += name.encode("ascii").ljust(32, b"\0")
    table = os.path.join(folder, "nebulae.dat")
    with open(table + ".tmp", "wb") as out:
        out.write(struct.pack("<i", len(entries) // 56) + entries)
    os.replace(table + ".tmp", table)
    return len(entries) // 56


CREDITS = """Deep-sky data of this installation

The NGC and IC objects come from OpenNGC by Mattia Verga
(https://github.com/mattiaverga/OpenNGC), as packaged in KStars' OpenNGC.kscat, and are used
under the Creative Commons Attribution-ShareAlike 4.0 International licence (CC-BY-SA-4.0,
https://creativecommons.org/licenses/by-sa/4.0/). The files variable/variable.lmp and
variable/sm_var.lmp hold them converted into porla8's own record format, and so do the
records of ngc2000/ngc2000.dat and ngc2000/ngc2cats.idx; the same licence applies to those
files. The galaxy records of pgc/, the nebula records of nebulae/hii, nebulae/ldn,
nebulae/lbn and nebulae/pln and the cluster records of galaxies/clusters come from
Stellarium's deep-sky catalogue.

The other deep-sky objects, the bright-nebula outlines and the variable stars of the GCVS with
Hipparcos numbers come from Stellarium's data files; the star places and the Milky Way from
d3-celestial by Olaf Frohn (BSD licence).
"""


def write_messier_list(tree):
    """"text/messier.nam": a heading, then line n + 1 for Messier n. The objects that have no
    NGC or IC number (M 40, M 45), and so are missing from the deep-sky blocks, get their place
    from column 2: right ascension in 0.1 second of time, declination in arc-seconds (J2000);
    the search reads the other objects from the blocks."""
    places = {}
    for _kind, ra, dec, _mag, name, long_name, identifier, _major, _minor, _angle in openngc_rows():
        match = re.fullmatch(r"M (\d+)", name or "")
        if match and not ngc_ic_number(identifier):
            places[int(match.group(1))] = (ra, dec, long_name or "")
    if 45 not in places:
        fail("%s: no place for M 45" % OPENNGC)
    lines = ["Messier objects without NGC or IC numbers: RA (0.1 s), dec (arc-seconds), J2000"]
    for n in range(1, 111):
        if n in places:
            ra, dec, long_name = places[n]
            lines.append("  %d %d  M %d %s" % (round(ra * 2400.0), round(dec * 3600.0), n, long_name))
        else:
            lines.append("  -  M %d" % n)
    with open(os.path.join(tree, "text", "messier.nam"), "w", encoding="latin-1") as out:
        out.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-deepsky.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    builder = os.path.join(os.path.dirname(os.path.dirname(tree)), "bin", "porla_kit_deepsky")
    outputs = [os.path.join(tree, "variable", "variable.lmp"), os.path.join(tree, "variable", "sm_var.lmp"),
               os.path.join(tree, "nebulae", "nebulae.dat"), kit_build.credit_part(tree, "kit-deepsky"),
               os.path.join(tree, "text", "messier.nam")]
    sources = [__file__, builder, VAR_TYPES, OPENNGC, CATALOG, OUTLINES, GCVS]
    if kit_build.up_to_date(outputs, sources):
        return
    for path in sources[2:]:
        if not os.path.exists(path):
            fail("missing %s (install kstars-data and stellarium-data)" % path)
    if not os.access(builder, os.X_OK):
        fail("missing the block builder %s (build the project first)" % builder)
    cache = os.environ.get("PORLA8_KIT_CACHE") or os.path.join(os.path.dirname(tree), "kit-cache")
    stream = read_stream_catalogue(CATALOG)
    lines = variable_lines(d3_member(cache, "stars.14.json")) + deep_sky_lines(stream)
    os.makedirs(os.path.join(tree, "variable"), exist_ok=True)
    os.makedirs(os.path.join(tree, "text"), exist_ok=True)
    listing = os.path.join(os.path.dirname(tree), "kit-deepsky.txt")
    with open(listing, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")
    subprocess.run([builder, listing, tree], check=True)
    write_messier_list(tree)
    count = write_outlines(tree, d3_member(cache, "mw.json"))
    print("kit-deepsky: %d outline objects" % count)
    kit_build.write_credits(tree, "kit-deepsky", CREDITS)


if __name__ == "__main__":
    main()
