#!/usr/bin/env python3
"""Reference list for the name search: every name the sources give, as a user types it, with
the J2000 place (degrees) where the source puts the object, read straight from the sources.

Prints tab-separated lines "kind<TAB>typed text<TAB>ra<TAB>dec<TAB>tolerance (arc seconds)":
  star   HR and HD numbers, Bayer and Flamsteed designations of xplanet's stars/BSC;
  name   the names of Stellarium's nebulae/default/names.dat (at the place of the object that
         nebulae/default/catalog.dat gives it) and the common names among the long names of
         OpenNGC.kscat (at OpenNGC's place); the tolerance is half the object's major axis.
         The galaxies of names.dat that catalog.dat does not hold have no place here.
  common the star names of Stellarium's skycultures/western/star_names.fab, at the place that
         xplanet's stars/BSC gives the star (by way of the HIP and HR numbers of
         stars/default/cross-id.dat); stars that are not Bright Stars have no place here.
With the argument "magnitudes" and designations ("NGC 224"), prints instead for each
"designation<TAB>band<TAB>magnitude": V where catalog.dat gives it, else OpenNGC.kscat's B.
Greek letters are typed spelt out, typographic quotes and dashes as plain ones; names with
other characters outside ASCII are left out.
"""
import gzip
import re
import sqlite3
import struct
import sys

BSC = "/usr/share/xplanet/stars/BSC"
NAMES = "/usr/share/stellarium/nebulae/default/names.dat"
CATALOG = "/usr/share/stellarium/nebulae/default/catalog.dat"
OPENNGC = "/usr/share/kstars/OpenNGC.kscat"
STAR_NAMES = "/usr/share/stellarium/skycultures/western/star_names.fab"
CROSS_ID = "/usr/share/stellarium/stars/default/cross-id.dat"

GREEK = dict(zip("αβγδεζηθικλμνξοπρστυφχψω",
                 "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
                 "omicron pi rho sigma tau upsilon phi chi psi omega".split()))
PUNCTUATION = {"’": "'", "‘": "'", "–": "-", "—": "-", "“": '"', "”": '"'}


def typed(name):
    text = "".join(GREEK.get(c, PUNCTUATION.get(c, c)) for c in name)
    text = " ".join(text.split())
    return text if text and all(ord(c) < 128 for c in text) else None


def stars():
    for line in open(BSC, encoding="latin-1"):
        if line.startswith("#") or '"' not in line:
            continue
        head, name, tail = line.split('"')[:3]
        dec, ra_hours, _ = head.split()
        hr, hd, _ = tail.split()
        ra, dec = float(ra_hours) * 15.0, float(dec)
        # The file gives 0.0001 hour and 0.0001 degree; the records keep 0.1 s and 1".
        yield "HR %s" % hr, ra, dec, 1.5
        if int(hd):
            yield "HD %s" % hd, ra, dec, 1.5
        con = name[7:10].strip()
        if not con:
            continue
        letter = name[3:6].strip()
        sup = name[6].strip()
        # The designations' table keeps about 20" of right ascension and 10" of declination.
        if letter:
            yield "%s%s %s" % (letter.lower(), sup, con), ra, dec, 25.0
        if name[0:3].strip():
            yield "%d %s" % (int(name[0:3]), con), ra, dec, 25.0


def bright_star_places():
    """{HR number: (ra, dec)} of stars/BSC."""
    places = {}
    for line in open(BSC, encoding="latin-1"):
        if line.startswith("#") or '"' not in line:
            continue
        head, _, tail = line.split('"')[:3]
        dec, ra_hours, _ = head.split()
        places[int(tail.split()[0])] = (float(ra_hours) * 15.0, float(dec))
    return places


def common_star_names():
    places = bright_star_places()
    hr_of = {}
    for line in open(CROSS_ID, encoding="latin-1"):
        fields = line.rstrip("\n").split("\t")
        if line.startswith("#") or len(fields) < 5 or not fields[4].strip():
            continue
        hr_of.setdefault(int(fields[0]), int(fields[4]))
    for line in open(STAR_NAMES, encoding="utf-8"):
        match = re.match(r'\s*(\d+)\|_\("(.*?)"\)', line)
        if not match:
            continue
        place = places.get(hr_of.get(int(match.group(1)), 0))
        name = typed(match.group(2))
        if place and name:
            # The stars' own records keep 0.1 s and 1"; the proper motion to J2000 of the
            # Hipparcos place is a few arc seconds at most for most stars.
            yield name, place[0], place[1], 60.0


def catalog_objects():
    """{(catalogue, number or text): (ra, dec)} and {id: (ra, dec)} of catalog.dat."""
    data = gzip.open(CATALOG).read()
    pos = 0

    def qstring():
        nonlocal pos
        (n,) = struct.unpack_from(">I", data, pos)
        pos += 4
        if n == 0xFFFFFFFF:
            return ""
        s = data[pos:pos + n].decode("utf-16-be")
        pos += n
        return s

    # The stream's fields after the fixed part, in order, and which of them are texts.
    numbered = ("NGC IC M C B SH2 VDB RCW LDN LBN CR MEL PGC UGC CED ARP VV PK PNG SNRG ACO "
                "HCG ESO VDBH DWB TR ST RU VDBHA").split()
    texts = {"CED", "PK", "PNG", "SNRG", "ACO", "HCG", "ESO", "VDBH"}
    qstring(), qstring()
    by_designation, by_id = {}, {}
    while pos + 112 <= len(data):
        oid, ra, dec, bmag, vmag = struct.unpack_from(">Idddd", data, pos)
        pos += 40
        qstring()
        (major,) = struct.unpack_from(">d", data, pos)  # degrees
        pos += 20 + 48
        place = (ra * 57.29577951308232 % 360.0, dec * 57.29577951308232, major * 1800.0, bmag, vmag)
        by_id[str(oid)] = place
        for field in numbered:
            if field in texts:
                value = qstring().strip().upper()
            else:
                (number,) = struct.unpack_from(">I", data, pos)
                pos += 4
                value = str(number) if number else ""
            if value:
                by_designation.setdefault((field, value), place)
    return by_designation, by_id


def deep_sky_names():
    by_designation, by_id = catalog_objects()
    db = sqlite3.connect("file:%s?mode=ro" % OPENNGC, uri=True)
    openngc = {name.upper(): (ra, dec, (major or 0.0) * 30.0)
               for name, ra, dec, major in db.execute("SELECT name, ra, dec, major_axis FROM cat")}
    for line in open(NAMES, encoding="utf-8"):
        if line.startswith("#") or '_("' not in line:
            continue
        prefix, ident = line[:5].strip().upper(), line[5:20].strip().upper()
        # A Messier, NGC or IC object at OpenNGC's place, which the catalogues behind those
        # designations share (Stellarium's centres of large nebulae lie up to 20' away).
        place = openngc.get("%s %s" % (prefix, ident)) if prefix in ("M", "NGC", "IC") else None
        if place is None:
            place = by_id.get(ident) if not prefix else by_designation.get((prefix, ident))
        name = typed(line.split('_("', 1)[1].split('")', 1)[0])
        if place and name:
            yield name, place[0], place[1], place[2]
    catalogue = re.compile(r"^(PGC|UGC|NGC|IC|M|MCG|ESO) ")
    for long_name, ra, dec, major in db.execute(
            "SELECT long_name, ra, dec, major_axis FROM cat WHERE long_name != ''"):
        for item in long_name.split(","):
            name = typed(item.strip())
            if name and not catalogue.match(name):
                yield name, ra, dec, (major or 0.0) * 30.0


def magnitudes(designations):
    """For each "NGC n" or "IC n": the band and magnitude a chart gives it, V where catalog.dat
    has one (OpenNGC's V column), else OpenNGC.kscat's one magnitude (its B)."""
    by_designation, _ = catalog_objects()
    db = sqlite3.connect("file:%s?mode=ro" % OPENNGC, uri=True)
    kscat = {}
    for identifier, mag in db.execute("SELECT catalog_identifier, magnitude FROM cat"):
        match = re.fullmatch(r"(NGC|IC)0*(\d+)", identifier or "")
        if match and mag is not None:
            kscat.setdefault((match.group(1), match.group(2)), mag)
    for text in designations:
        prefix, number = text.split()
        place = by_designation.get((prefix, number))
        if place and place[4] < 30:
            yield text, "V", place[4]
        elif (prefix, number) in kscat:
            yield text, "B", kscat[(prefix, number)]


def main():
    out = sys.stdout
    if sys.argv[1:2] == ["magnitudes"]:
        for text, band, mag in magnitudes(sys.argv[2:]):
            out.write("%s\t%s\t%.2f\n" % (text, band, mag))
        return
    for text, ra, dec, tolerance in stars():
        out.write("star\t%s\t%.6f\t%.6f\t%.1f\n" % (text, ra, dec, tolerance))
    for text, ra, dec, radius in deep_sky_names():
        out.write("name\t%s\t%.6f\t%.6f\t%.1f\n" % (text, ra, dec, radius))
    for text, ra, dec, tolerance in common_star_names():
        out.write("common\t%s\t%.6f\t%.6f\t%.1f\n" % (text, ra, dec, tolerance))


if __name__ == "__main__":
    main()
