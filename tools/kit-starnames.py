#!/usr/bin/env python3
"""Data kit: star designations and common names of a fresh install.

Writes into "text/" of the data tree:
  stars.gaz     Bayer (with superscripts) and Flamsteed designations of Stellarium's
                stars/default/name.fab at the J2000 places of d3-celestial, then those of the
                Yale Bright Star Catalogue (xplanet's stars/BSC) that it lacks at the
                catalogue's J2000 places: the 88
                abbreviations (264 bytes), 89 int16 first-record indexes by constellation, then
                8-byte records (letter 1..24, superscript, Flamsteed number, 0, uint16 RA code,
                int16 dec code);
  common2.nam   common names of Stellarium's western sky culture (star_names.fab), the IAU name
                first where the file cites one of the IAU lists, as version-2 lines: HIP number
                at column 0, RA in 0.1 s of time and dec in arc seconds at column 35, the names
                from column 50 separated by "; ", in the program's character set (tools/
                kit_charset.py);
  common2.nad, common2.naf  the same with d3-celestial's German and French names first;
  starname.txt  the credits of these sources.

usage: kit-starnames.py DATA_TREE
Nothing is done when the outputs are newer than every source.
"""
import importlib.util
import json
import math
import os
import struct
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

STELLARIUM = "/usr/share/stellarium"
DESIGNATIONS = STELLARIUM + "/stars/default/name.fab"
COMMON = STELLARIUM + "/skycultures/western/star_names.fab"
BSC = "/usr/share/xplanet/stars/BSC"
GREEK = "αβγδεζηθικλμνξοπρστυφχψω"
# Reference numbers of star_names.fab (reference.fab) that are IAU lists of star names.
IAU_REFERENCES = {4, 6, 12, 36}
LANGUAGES = {"d": "de", "f": "fr"}


def fail(message):
    sys.exit("kit-starnames: " + message)


def load_module(name):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    spec = importlib.util.spec_from_file_location(name.replace("-", "_")[:-3], path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def d3_file(tycho, cache, name):
    """Another file of the d3-celestial package that the Tycho kit fetches."""
    tycho.d3_stars(cache)
    data = os.path.join(cache, "d3-celestial-%s" % tycho.D3_VERSION, name)
    if not os.path.exists(data):
        with tarfile.open(os.path.join(cache, "d3-celestial-%s.tgz" % tycho.D3_VERSION)) as tar:
            source = tar.extractfile(tar.getmember("package/data/" + name))
            with open(data + ".tmp", "wb") as out:
                out.write(source.read())
            os.replace(data + ".tmp", data)
    return data


_spec = importlib.util.spec_from_file_location("kit_charset", os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit_charset.py"))
_charset = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_charset)
program_bytes = _charset.program_bytes


def latin1(text):
    return _charset.program_text(text)


def designations(constellations):
    """(constellation number, letter, superscript, flamsteed, hip) per star, in file order."""
    by_star = {}
    order = []
    for line in open(DESIGNATIONS, encoding="utf-8"):
        if line.startswith("#") or "|" not in line:
            continue
        hip_text, _, name = line.partition("|")
        designation, _, con = name.strip().partition("_")
        # A double star's components ("61_Cyg_A", "61_Cyg_B"): the first component carries
        # the designation.
        con, _, component = con.partition("_")
        if not hip_text.strip().isdigit() or con.upper() not in constellations or component not in ("", "A"):
            continue
        key = (int(hip_text), constellations[con.upper()])
        if key not in by_star:
            by_star[key] = {"letters": [], "flam": 0}
            order.append(key)
        entry = by_star[key]
        if designation.isdigit():
            entry["flam"] = entry["flam"] or int(designation)
        elif designation and designation[0] in GREEK:
            rest = designation[1:]
            sup = int(rest) if rest.isdigit() and 0 < int(rest) < 10 else 0
            entry["letters"].append((GREEK.index(designation[0]) + 1, sup))
    rows = []
    for hip, con in order:
        entry = by_star[(hip, con)]
        letters = entry["letters"] or [(0, 0)]
        if letters == [(0, 0)] and not entry["flam"]:
            continue  # only a Latin-letter designation: the table has no place for it
        for i, (letter, sup) in enumerate(letters):
            rows.append((con, letter, sup, entry["flam"] if i == 0 else 0, hip))
    return rows


def bright_star_rows(object_names, constellations):
    """Rows of the Bright Star Catalogue's Bayer and Flamsteed designations, each placed at the
    catalogue's own J2000 position under the key ("HR", number)."""
    rows, places = [], {}
    for star in object_names.bright_stars():
        d = object_names.designation(star["name"])
        if not d or not (d[0] or d[1]):
            continue
        flamsteed, letter, sup, con = d
        key = ("HR", star["hr"])
        rows.append((constellations[con.upper()], letter, sup, flamsteed, key))
        places[key] = (star["ra"] % 360.0, star["dec"])
    return rows, places


def separation_degrees(a, b):
    ra1, d1, ra2, d2 = (math.radians(x) for x in (a[0], a[1], b[0], b[1]))
    c = math.sin(d1) * math.sin(d2) + math.cos(d1) * math.cos(d2) * math.cos(ra1 - ra2)
    return math.degrees(math.acos(min(1.0, c)))


def merged_rows(bright, stellarium, places):
    """Stellarium's rows first (their places are Hipparcos's, finer than the catalogue's
    hundredths of a minute); then of the Bright Star rows what those do not already designate
    (a Greek letter with its superscript, a Flamsteed number), so that the constellation list
    names each star once. Where the two give one designation to stars more than an arc minute
    apart (Stellarium's 11 Sgr is HIP 88943, the catalogue's HR 6801), the catalogue's star
    keeps it."""
    bright_letters = {(r[0], r[1], r[2]): r[4] for r in bright if r[1]}
    bright_numbers = {(r[0], r[3]): r[4] for r in bright if r[3]}

    def elsewhere(key, hip):
        return key is not None and hip in places and separation_degrees(places[key], places[hip]) > 1 / 60

    rows, letters, numbers = [], set(), set()
    for con, letter, sup, flam, hip in stellarium:
        if letter and elsewhere(bright_letters.get((con, letter, sup)), hip):
            letter, sup = 0, 0
        if flam and elsewhere(bright_numbers.get((con, flam)), hip):
            flam = 0
        if letter or flam:
            rows.append((con, letter, sup, flam, hip))
            if letter:
                letters.add((con, letter, sup))
            if flam:
                numbers.add((con, flam))
    for con, letter, sup, flam, key in bright:
        if letter and (con, letter, sup) in letters:
            letter, sup = 0, 0
        if flam and (con, flam) in numbers:
            flam = 0
        if letter or flam:
            rows.append((con, letter, sup, flam, key))
    return rows


def gaz_file(rows, places, abbreviations):
    rows = [r for r in rows if r[4] in places]
    rows.sort(key=lambda r: r[0])  # stable: each constellation keeps the file's order
    out = bytearray(abbreviations.encode("ascii"))
    first = [0] * 89
    for c in range(88):
        first[c] = sum(1 for r in rows if r[0] < c)
    first[88] = len(rows)
    out += struct.pack("<89h", *first)
    for con, letter, sup, flam, hip in rows:
        ra, dec = places[hip]
        # The RA code v decodes as (65535 - v) pi / 32768 = 2 pi - RA.
        v = (int(round(math.radians(ra) * 32768 / math.pi)) - 1) % 65536
        d = max(-32768, min(32767, int(round(math.radians(dec) * 65536 / math.pi))))
        out += struct.pack("<BBBBHh", letter, sup, min(flam, 255), 0, v, d)
    return bytes(out)


def common_names():
    """{hip: [names]}, the IAU name first where one is cited."""
    names = {}
    for line in open(COMMON, encoding="utf-8"):
        if line.startswith("#") or "|" not in line:
            continue
        hip_text, _, rest = line.partition("|")
        if not hip_text.strip().isdigit() or '_("' not in rest:
            continue
        name = rest.split('_("', 1)[1].split('")', 1)[0].strip()
        refs = {int(x) for x in rest.rsplit(")", 1)[-1].replace(",", " ").split() if x.isdigit()}
        entry = names.setdefault(int(hip_text), [])
        if name and name not in [n for n, _ in entry]:
            entry.append((name, bool(refs & IAU_REFERENCES)))
    return {hip: [n for n, iau in sorted(e, key=lambda x: not x[1])] for hip, e in names.items()}


def common_lines(names, places, translations=None, language=None):
    # The heading: the count of name lines first (the pick list reads it), the version 2 at
    # column 4 (the name readers take the name column from it).
    lines = []
    for hip in sorted(names):
        if hip not in places:
            continue
        ra, dec = places[hip]
        own = names[hip]
        if translations and language:
            local = translations.get(str(hip), {}).get(language, "").strip()
            if local and latin1(local) == local and local not in own:
                own = [local] + own
        text = "; ".join(latin1(n) for n in own if ";" not in n)
        line = "%-28d%-7s%7d %7d" % (hip, "", round(ra / 15.0 * 36000) % 864000, round(dec * 3600))
        lines.append(line.ljust(50) + text)
    lines.insert(0, "%-4d2  HIP / RA 0.1 s, dec arc seconds (J2000) / names" % len(lines))
    return program_bytes("\n".join(lines) + "\n")


CREDITS = """Star names of porla8 and their sources

stars.gaz     Bayer and Flamsteed designations from Stellarium's stars/default/name.fab
              (stellarium-data, GPL-2+) at the places of d3-celestial's stars.14.json
              (BSD-3-Clause); then those it lacks of the Yale Bright Star Catalogue, 5th
              revised edition (Hoffleit and Warren), as xplanet ships it (stars/BSC, GPL-2+),
              at the catalogue's places.
common2.nam   Common star names of Stellarium's western sky culture
              (skycultures/western/star_names.fab, CC BY-SA 4.0), the IAU Working Group on
              Star Names' names first where the file cites them.
common2.nad   The same with the German and French names of d3-celestial's starnames.json
common2.naf   (BSD-3-Clause).
"""


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-starnames.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    text = os.path.join(tree, "text")
    outputs = [os.path.join(text, n) for n in ("stars.gaz", "common2.nam", "common2.nad",
                                               "common2.naf", "starname.txt")]
    sources = [__file__, DESIGNATIONS, COMMON, BSC,
               os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit-object-names.py"),
               os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit-constellations.py"),
               os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit_charset.py")]
    if kit_build.up_to_date(outputs, sources):
        return
    tycho = load_module("kit-tycho.py")
    for path in sources[1:3]:
        if not os.path.exists(path):
            fail("missing %s (install stellarium-data)" % path)
    if not os.path.exists(BSC):
        fail("missing %s (install xplanet)" % BSC)
    constellations = load_module("kit-constellations.py")
    cache = os.environ.get("PORLA8_KIT_CACHE") or os.path.join(os.path.dirname(tree), "kit-cache")
    with open(tycho.d3_stars(cache), encoding="utf-8") as src:
        features = json.load(src)["features"]
    places = {int(f["id"]): (f["geometry"]["coordinates"][0] % 360.0, f["geometry"]["coordinates"][1])
              for f in features}
    with open(d3_file(tycho, cache, "starnames.json"), encoding="utf-8") as src:
        translations = json.load(src)

    os.makedirs(text, exist_ok=True)
    names = common_names()
    bright, bright_places = bright_star_rows(load_module("kit-object-names.py"), constellations.NUMBER)
    places.update(bright_places)
    files = {
        "stars.gaz": gaz_file(merged_rows(bright, designations(constellations.NUMBER), places), places,
                              constellations.ABBREVIATIONS),
        "common2.nam": common_lines(names, places),
        "starname.txt": CREDITS.encode("latin-1"),
    }
    for letter, language in LANGUAGES.items():
        files["common2.na" + letter] = common_lines(names, places, translations, language)
    for name, data in files.items():
        path = os.path.join(text, name)
        with open(path + ".tmp", "wb") as out:
            out.write(data)
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
