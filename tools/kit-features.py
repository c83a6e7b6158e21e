#!/usr/bin/env python3
"""Data kit: named surface features of the planets and satellites of a fresh install.

Writes into "planets/" of the data tree one feature file per body, "planetNN.gaz" (NN the
two-digit body number), from the USGS Gazetteer of Planetary Nomenclature as Stellarium ships
it (data/nomenclature.dat, gzip): craters and satellite craters as "C<diameter km> <lon> <lat>
<name>", every other feature as "<lon> <lat> <name>", largest first so that a small disc shows
the most prominent ones; names in Latin-1, written in the program's character set
(tools/kit_charset.py). Also "features.txt", the credits.

Longitudes: the gazetteer counts them eastwards, 0..360. Our files hold planetographic
longitudes as the chart reads them: westwards from the prime meridian for bodies that rotate
prograde (the Moon included), eastwards for those that rotate retrograde (Venus, Uranus and
its satellites, Pluto and Charon, Triton), whose longitudes the chart turns round once.

Jupiter (planet05.gaz, System II with the Great Red Spot at 64 degrees) is authored in data/.

usage: kit-features.py DATA_TREE
Nothing is done when the outputs are newer than the source and this builder.
"""
import gzip
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)


def _load_charset():
    """tools/kit_charset.py: the program's character set for the texts the kit writes."""
    import importlib.util
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit_charset.py")
    spec = importlib.util.spec_from_file_location("kit_charset", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


CHARSET = _load_charset()
CHARSET_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit_charset.py")

SOURCE = "/usr/share/stellarium/data/nomenclature.dat"

# Body-table numbers of the gazetteer's bodies.
BODIES = {
    "Mercury": 1, "Venus": 2, "Mars": 4, "Pluto": 9, "Moon": 10,
    "Io": 11, "Europa": 12, "Ganymede": 13, "Callisto": 14,
    "Mimas": 15, "Enceladus": 16, "Tethys": 17, "Dione": 18, "Rhea": 19, "Titan": 20,
    "Hyperion": 21, "Iapetus": 22, "Ariel": 23, "Umbriel": 24, "Titania": 25, "Oberon": 26,
    "Miranda": 27, "Phobos": 28, "Deimos": 29, "Triton": 30, "Charon": 31, "Phoebe": 40,
    "Amalthea": 47, "Thebe": 48, "Puck": 64, "Proteus": 66,
}
# Bodies whose planetographic longitudes count eastwards (they rotate retrograde).
RETROGRADE = {2, 9, 23, 24, 25, 26, 27, 30, 31, 64}
CRATER_TYPES = {"AA", "SF"}
NAME = re.compile(r'_\("((?:[^"\\]|\\.)*)"')


def fail(message):
    sys.exit("kit-features: " + message)


def latin1(text):
    """The name in the program's character set (tools/kit_charset.py): letters outside Latin-1
    lose their accents or become their closest letters."""
    return CHARSET.program_bytes(text)


def parse(path):
    """(body, type, lat, east lon, diameter, name) of every line that parses."""
    rows = []
    with gzip.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 7 or fields[0] not in BODIES:
                continue
            m = NAME.match(fields[2])
            if not m:
                continue
            try:
                lat, lon, size = float(fields[4]), float(fields[5]), float(fields[6])
            except ValueError:
                continue
            if not (-90.0 <= lat <= 90.0) or size < 0:
                continue
            name = " ".join(m.group(1).replace('\\"', '"').split())
            if name:
                rows.append((BODIES[fields[0]], fields[3], lat, lon, size, name))
    return rows


def file_longitude(body, east):
    lon = east if body in RETROGRADE else -east
    lon %= 360.0
    return 0.0 if abs(lon - 360.0) < 5e-7 else lon


def write(out_dir, rows):
    by_body = {}
    for row in rows:
        by_body.setdefault(row[0], []).append(row)
    for body, items in sorted(by_body.items()):
        items.sort(key=lambda r: (-r[4], r[5]))
        path = os.path.join(out_dir, "planet%02d.gaz" % body)
        with open(path + ".tmp", "wb") as f:
            f.write(b"# USGS Gazetteer of Planetary Nomenclature (public domain), via Stellarium\n")
            for _, kind, lat, east, size, name in items:
                lon = file_longitude(body, east)
                place = "%.4f %.4f " % (lon, lat)
                head = ("C%.2f " % size if kind in CRATER_TYPES and size > 0 else "") + place
                f.write(head.encode("ascii") + latin1(name)[:150 - len(head)] + b"\n")
        os.replace(path + ".tmp", path)
    with open(os.path.join(out_dir, "features.txt"), "w", encoding="latin-1") as f:
        f.write("Surface features: the Gazetteer of Planetary Nomenclature of the IAU Working Group for\n"
                "Planetary System Nomenclature and the USGS Astrogeology Science Center\n"
                "(https://planetarynames.wr.usgs.gov), public domain, as shipped in Stellarium's\n"
                "data/nomenclature.dat.\n")


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-features.py DATA_TREE")
    out_dir = os.path.join(sys.argv[1], "planets")
    if not os.path.exists(SOURCE):
        fail(SOURCE + " is missing (install stellarium-data)")
    marker = os.path.join(out_dir, "planet10.gaz")
    if kit_build.up_to_date([marker], [SOURCE, os.path.abspath(__file__), CHARSET_SOURCE]):
        return
    os.makedirs(out_dir, exist_ok=True)
    rows = parse(SOURCE)
    if len(rows) < 10000:
        fail("only %d features read from %s" % (len(rows), SOURCE))
    write(out_dir, rows)


if __name__ == "__main__":
    main()
