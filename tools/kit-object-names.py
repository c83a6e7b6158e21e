#!/usr/bin/env python3
"""Data kit: the Bright Star records and the search's list of object names.

Writes into the data tree:
  bsc/compbsc4.dat  the Yale Bright Star Catalogue (5th revised edition) as xplanet ships it
                    (stars/BSC: J2000 declination and right ascension, V magnitude, the
                    Flamsteed and Bayer name field, HR, HD and SAO numbers): 9110 records of
                    126 bytes, HR n in record n - 1, in the layout of
                    catalogs/bright_star_records.h; the 14 HR numbers the catalogue withdrew
                    keep an empty record. Fields that source does not give (Durchmusterung,
                    proper motions, parallax, variable designation) stay empty.
  text/objects.nam  the names the search replaces by a designation or a place, one line each:
                    the name, two or more blanks, then the text to search instead. In order of
                    precedence (the first line of a name wins): the deep-sky names of
                    Stellarium's nebulae/default/names.dat, the common names among the long
                    names of kstars-data's OpenNGC.kscat, the Bayer designations of deep-sky
                    objects that no Bright Star carries ("omega Cen" for the cluster that
                    names.dat calls "ω Cen Cluster"), then the Bright Stars by their Greek
                    letter and the Latin genitive of their constellation ("Eta Carinae" for
                    eta Car) and omicron as "o" ("o Cet"), and a letter that only components
                    of a multiple star carry by its brightest component ("Alpha Centauri",
                    "alp Cen" and "alpha Cen" for alp1 Cen).
An object whose designation the search reaches (Messier, NGC and IC numbers) is
named by it; any other by its J2000 place as "hours, degrees". Greek letters in a name are
spelt out ("eta Car Nebula"), typographic quotes and dashes become plain ones, and a name that
still has a character outside Latin-1 is left out.

usage: kit-object-names.py DATA_TREE
Nothing is done when the outputs are newer than every source.
"""
import importlib.util
import os
import re
import sqlite3
import struct
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

BSC = "/usr/share/xplanet/stars/BSC"
NAMES = "/usr/share/stellarium/nebulae/default/names.dat"
OPENNGC = "/usr/share/kstars/OpenNGC.kscat"
HERE = os.path.dirname(os.path.abspath(__file__))

RECORD = 126
LAST_HR = 9110
GREEK_ABBREVIATIONS = ["Alp", "Bet", "Gam", "Del", "Eps", "Zet", "Eta", "The", "Iot", "Kap", "Lam",
                       "Mu", "Nu", "Xi", "Omi", "Pi", "Rho", "Sig", "Tau", "Ups", "Phi", "Chi",
                       "Psi", "Ome"]
GREEK_NAMES = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota",
               "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigma", "tau",
               "upsilon", "phi", "chi", "psi", "omega"]
GREEK_LETTERS = "αβγδεζηθικλμνξοπρστυφχψω"
# The Latin genitives of the 88 constellations, by abbreviation.
GENITIVES = {
    "And": "Andromedae", "Ant": "Antliae", "Aps": "Apodis", "Aqr": "Aquarii", "Aql": "Aquilae",
    "Ara": "Arae", "Ari": "Arietis", "Aur": "Aurigae", "Boo": "Bootis", "Cae": "Caeli",
    "Cam": "Camelopardalis", "Cnc": "Cancri", "CVn": "Canum Venaticorum", "CMa": "Canis Majoris",
    "CMi": "Canis Minoris", "Cap": "Capricorni", "Car": "Carinae", "Cas": "Cassiopeiae",
    "Cen": "Centauri", "Cep": "Cephei", "Cet": "Ceti", "Cha": "Chamaeleontis", "Cir": "Circini",
    "Col": "Columbae", "Com": "Comae Berenices", "CrA": "Coronae Australis",
    "CrB": "Coronae Borealis", "Crv": "Corvi", "Crt": "Crateris", "Cru": "Crucis", "Cyg": "Cygni",
    "Del": "Delphini", "Dor": "Doradus", "Dra": "Draconis", "Equ": "Equulei", "Eri": "Eridani",
    "For": "Fornacis", "Gem": "Geminorum", "Gru": "Gruis", "Her": "Herculis", "Hor": "Horologii",
    "Hya": "Hydrae", "Hyi": "Hydri", "Ind": "Indi", "Lac": "Lacertae", "Leo": "Leonis",
    "LMi": "Leonis Minoris", "Lep": "Leporis", "Lib": "Librae", "Lup": "Lupi", "Lyn": "Lyncis",
    "Lyr": "Lyrae", "Men": "Mensae", "Mic": "Microscopii", "Mon": "Monocerotis", "Mus": "Muscae",
    "Nor": "Normae", "Oct": "Octantis", "Oph": "Ophiuchi", "Ori": "Orionis", "Pav": "Pavonis",
    "Peg": "Pegasi", "Per": "Persei", "Phe": "Phoenicis", "Pic": "Pictoris", "Psc": "Piscium",
    "PsA": "Piscis Austrini", "Pup": "Puppis", "Pyx": "Pyxidis", "Ret": "Reticuli",
    "Sge": "Sagittae", "Sgr": "Sagittarii", "Sco": "Scorpii", "Scl": "Sculptoris", "Sct": "Scuti",
    "Ser": "Serpentis", "Sex": "Sextantis", "Tau": "Tauri", "Tel": "Telescopii",
    "Tri": "Trianguli", "TrA": "Trianguli Australis", "Tuc": "Tucanae", "UMa": "Ursae Majoris",
    "UMi": "Ursae Minoris", "Vel": "Velorum", "Vir": "Virginis", "Vol": "Volantis",
    "Vul": "Vulpeculae",
}
# names.dat prefixes whose numbers the search reaches as designations.
# (PGC and UGC numbers reach only the galaxies that have records of their own, so such a
# galaxy is named by its place.)
SEARCHABLE = {"M": "M", "NGC": "NGC", "IC": "IC"}
PLAIN_NUMBER = re.compile(r"^\d+$")
NGC_NUMBER = re.compile(r"^\d+[A-Za-z]?$")
DESIGNATION = re.compile(r"^(PGC|UGC|UGCA|UGC A|NGC|IC|M|MCG|ESO|CGCG|MRK|Mrk) ?[-+]?\d")


_charset = None


def fail(message):
    sys.exit("kit-object-names: " + message)


def load_module(name):
    path = os.path.join(HERE, name)
    spec = importlib.util.spec_from_file_location(name.replace("-", "_")[:-3], path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def bright_stars(path=BSC):
    """Stars of xplanet's BSC: dicts of hr, hd, sao, ra (degrees), dec, mag, name (10 chars)."""
    stars = []
    for line in open(path, encoding="latin-1"):
        if line.startswith("#") or '"' not in line:
            continue
        head, name, tail = line.split('"')[:3]
        dec, ra, mag = (float(x) for x in head.split())
        hr, hd, sao = (int(x) for x in tail.split())
        stars.append({"hr": hr, "hd": hd, "sao": sao, "ra": ra * 15.0, "dec": dec, "mag": mag,
                      "name": name.rjust(10)[:10]})
    if len(stars) < 9000:
        fail("%s: only %d stars read" % (path, len(stars)))
    return stars


def designation(name):
    """(Flamsteed number or 0, Greek letter 1..24 or 0, superscript or 0, constellation) of a
    name field such as "  9Alp CMa", "   Alp1Cen"; None without a constellation."""
    con = name[7:10].strip()
    if con not in GENITIVES:
        return None
    flamsteed = int(name[0:3]) if name[0:3].strip().isdigit() else 0
    letter_text = name[3:6].strip()
    letter = GREEK_ABBREVIATIONS.index(letter_text) + 1 if letter_text in GREEK_ABBREVIATIONS else 0
    sup = int(name[6]) if letter and name[6].isdigit() else 0
    return flamsteed, letter, sup, con


def bsc_records(stars):
    out = bytearray(RECORD * LAST_HR)
    for s in stars:
        r = bytearray(RECORD)
        ra = round(s["ra"] / 15.0 * 36000) % 864000
        dec = round(s["dec"] * 3600)
        struct.pack_into("<iiiiiih", r, 0, s["hr"], s["hd"], s["sao"], 0, ra, dec,
                         round(s["mag"] * 100))
        r[33] = ord(" ")
        r[34:54] = (s["name"].encode("latin-1") + b" " * 10)[:10] + b" " * 10
        out[(s["hr"] - 1) * RECORD:s["hr"] * RECORD] = r
    return bytes(out)


def typed_form(name):
    """A name as a user types it in the program's character set, or None."""
    out = []
    for i, ch in enumerate(name):
        if ch in GREEK_LETTERS:
            out.append(GREEK_NAMES[GREEK_LETTERS.index(ch)])
        elif ch in "‘’ʼ′":
            out.append("'")
        elif ch in "“”″":
            out.append('"')
        elif ch in "‐‑‒–—":
            out.append("-")
        else:
            out.append(ch)
    text = " ".join("".join(out).split())
    try:
        text.encode("latin-1")
    except UnicodeEncodeError:
        text = unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode("ascii")
        if not text:
            return None
    return text or None


def place_text(ra_deg, dec_deg):
    return "%.6f, %+.5f" % ((ra_deg % 360.0) / 15.0, dec_deg)


def names_dat_entries(stream):
    """(name, search text) of names.dat, in file order."""
    by_field = {}
    for o in stream:
        by_field.setdefault(("", str(o["id"])), o)
        for field in stream_fields():
            value = o.get(field)
            if value:
                by_field.setdefault((field.upper(), str(value).strip().upper()), o)
    entries, unplaced = [], []
    for line in open(NAMES, encoding="utf-8"):
        if line.startswith("#") or '_("' not in line:
            continue
        prefix, ident = line[0:5].strip().upper(), line[5:20].strip()
        name = line.split('_("', 1)[1].split('")', 1)[0]
        if prefix in SEARCHABLE and (NGC_NUMBER if prefix in ("NGC", "IC") else PLAIN_NUMBER).match(ident):
            entries.append((name, "%s %s" % (SEARCHABLE[prefix], ident.upper())))
            continue
        o = by_field.get((prefix, ident.upper()))
        if o is None:
            o = by_field.get((prefix, ident.lstrip("0").upper()))
        if o is None and prefix in ("PGC", "UGC") and PLAIN_NUMBER.match(ident):
            # Not in Stellarium's catalogue: the galaxy records may still hold it; after every
            # name of the file that has a place, since another line may place the same name.
            unplaced.append((name, "%s %s" % (prefix, ident)))
            continue
        if o is None:
            print("kit-object-names: no object %s %s for %r" % (prefix, ident, name))
            continue
        entries.append((name, place_text(o["ra"], o["dec"])))
    return entries + unplaced


_deepsky = None


def stream_fields():
    return _deepsky.CATALOGUE_FIELDS


def openngc_entries():
    """(name, search text) of the common names among OpenNGC's long names."""
    entries = []
    db = sqlite3.connect("file:%s?mode=ro" % OPENNGC, uri=True)
    for name, long_name, ra, dec in db.execute(
            "SELECT name, long_name, ra, dec FROM cat WHERE long_name != '' ORDER BY rowid"):
        parts = name.split()
        reachable = len(parts) == 2 and (
            (parts[0] in ("NGC", "IC") and NGC_NUMBER.match(parts[1])) or
            (parts[0] == "M" and PLAIN_NUMBER.match(parts[1])))
        target = name if reachable else place_text(ra, dec)
        for item in long_name.split(","):
            item = item.strip()
            if item and not DESIGNATION.match(item):
                entries.append((item, target))
    db.close()
    return entries


def bayer_cluster_entries(groups, stars):
    """(name, search text) for a deep-sky object that carries a Bayer designation which no
    Bright Star has ("omega Cen" for the cluster named "ω Cen Cluster"): the designation with
    the letter spelt out or abbreviated, and with the constellation's genitive."""
    taken = set()
    for s in stars:
        d = designation(s["name"])
        if d and d[1]:
            taken.add((d[1], d[3]))
    by_genitive = {g.lower(): a for a, g in GENITIVES.items()}
    by_abbreviation = {a.lower(): a for a in GENITIVES}
    entries = []
    for group in groups:
        for name, target in group:
            words = name.split()
            if len(words) < 2 or words[0] not in GREEK_LETTERS:
                continue
            letter = GREEK_LETTERS.index(words[0]) + 1
            con = by_abbreviation.get(words[1].lower()) or by_genitive.get(words[1].lower())
            if not con or (letter, con) in taken:
                continue
            greek = GREEK_NAMES[letter - 1]
            entries += [("%s %s" % (greek, con), target),
                        ("%s %s" % (GREEK_ABBREVIATIONS[letter - 1].lower(), con), target),
                        ("%s %s" % (greek.capitalize(), GENITIVES[con]), target)]
    return entries


def star_entries(stars):
    """(name, search text): Greek letter and genitive, and omicron as "o"."""
    entries = []
    seen = set()
    for s in sorted(stars, key=lambda s: s["hr"]):
        d = designation(s["name"])
        if not d or not d[1]:
            continue
        _, letter, sup, con = d
        short = "%s%s %s" % (GREEK_ABBREVIATIONS[letter - 1].lower(), sup or "", con)
        if short in seen:
            continue
        seen.add(short)
        digit = str(sup) if sup else ""
        entries.append(("%s%s %s" % (GREEK_NAMES[letter - 1].capitalize(), digit, GENITIVES[con]), short))
        if letter == 15:  # omicron, which catalogues and charts write "o"
            entries.append(("o%s %s" % (digit, con), short))
    return entries


def multiple_star_entries(stars):
    """(name, search text) for a Greek letter that only components with superscripts carry
    ("Alpha Centauri", "alp Cen", "alpha Cen"): the brightest component (the lowest V
    magnitude; the lower superscript on a tie)."""
    components, plain = {}, set()
    for s in stars:
        d = designation(s["name"])
        if not d or not d[1]:
            continue
        _, letter, sup, con = d
        if sup:
            components.setdefault((letter, con), []).append((s["mag"], sup))
        else:
            plain.add((letter, con))
    entries = []
    for (letter, con), found in sorted(components.items(), key=lambda kv: (kv[0][1], kv[0][0])):
        if (letter, con) in plain:
            continue
        _, sup = min(found)
        target = "%s%d %s" % (GREEK_ABBREVIATIONS[letter - 1].lower(), sup, con)
        for name in ("%s %s" % (GREEK_NAMES[letter - 1].capitalize(), GENITIVES[con]),
                     "%s %s" % (GREEK_ABBREVIATIONS[letter - 1].lower(), con),
                     "%s %s" % (GREEK_NAMES[letter - 1], con)):
            entries.append((name, target))
    return entries


def alias_lines(groups):
    lines, seen = [], set()
    for entries in groups:
        for name, target in entries:
            typed = typed_form(name)
            if not typed:
                continue
            key = typed.lower()
            if key in seen or key == target.lower():
                continue
            seen.add(key)
            line = "%s  %s" % (typed, target)
            if len(line) > 170:
                continue
            lines.append(line)
    return lines


CREDIT_BEGIN = "# kit-object-names: begin"
CREDIT_END = "# kit-object-names: end"
CREDITS = CREDIT_BEGIN + """
Bright Star records ("bsc/compbsc4.dat") and the search's object names ("text/objects.nam")

- The Yale Bright Star Catalogue, 5th revised edition (Hoffleit and Warren, 1991), in the
  extract that xplanet ships as stars/BSC (Debian package xplanet, GPL-2+): places, V
  magnitudes, HR, HD and SAO numbers, Flamsteed and Bayer designations.
- Deep-sky names from Stellarium's nebulae/default/names.dat (stellarium-data, GPL-2+) with the
  places of its nebulae/default/catalog.dat.
- Common names from the long names of OpenNGC by Mattia Verga (CC-BY-SA-4.0), as KStars ships
  it in OpenNGC.kscat (kstars-data).
""" + CREDIT_END + "\n"


def write_atomic(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    os.replace(path + ".tmp", path)


def main():
    global _deepsky, _charset
    if len(sys.argv) != 2:
        fail("usage: kit-object-names.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    bsc_path = os.path.join(tree, "bsc", "compbsc4.dat")
    names_path = os.path.join(tree, "text", "objects.nam")
    for path, package in ((BSC, "xplanet"), (NAMES, "stellarium-data"), (OPENNGC, "kstars-data")):
        if not os.path.exists(path):
            fail("missing %s (install %s)" % (path, package))
    _deepsky = load_module("kit-deepsky.py")
    _charset = load_module("kit_charset.py")
    sources = [__file__, BSC, NAMES, OPENNGC, _deepsky.CATALOG, os.path.join(HERE, "kit_charset.py")]
    if kit_build.up_to_date([bsc_path, names_path, kit_build.credit_part(tree, "kit-object-names")],
                            sources):
        return
    stars = bright_stars()
    write_atomic(bsc_path, bsc_records(stars))
    stream = _deepsky.read_stream_catalogue(_deepsky.CATALOG)
    deep_sky = [names_dat_entries(stream), openngc_entries()]
    lines = alias_lines(deep_sky + [bayer_cluster_entries(deep_sky, stars), star_entries(stars),
                                    multiple_star_entries(stars)])
    write_atomic(names_path, _charset.program_bytes("\n".join(lines) + "\n"))
    kit_build.write_credits(tree, "kit-object-names", CREDITS)
    print("kit-object-names: %d Bright Stars, %d names" % (len(stars), len(lines)))


if __name__ == "__main__":
    main()
