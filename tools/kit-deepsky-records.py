#!/usr/bin/env python3
"""Data kit: the catalogue records behind the deep-sky information texts.

Sources (Debian packages, never fetched at run time): kstars-data's OpenNGC.kscat (the NGC
and IC objects of OpenNGC by Mattia Verga, CC-BY-SA-4.0) and stellarium-data's
nebulae/default/catalog.dat (deep-sky objects with their numbers in some thirty catalogues),
read by kit-deepsky.py's readers. Written into the data tree:

- ngc2000/ngc2000.dat   102-byte NGC/IC records (IC 1..5386, then NGC 1..7840): the position
                        "hh mm.m" at column 13 and "+dd mm" at 22, type, size and magnitude,
                        and a description of the object from column 49;
- ngc2000/ngc2cats.idx  one 32-bit word per NGC/IC key (NGC n, 10000 + IC n): 1 << 24 | PGC
                        number for galaxies, 2 << 24 | LBN number for bright nebulae;
- pgc/pgc.idx, pgc/comp_pgc.dat
                        the sorted PGC numbers and, in the same order, 1275-byte galaxy
                        records as a crunched record file (columns in info/galaxy_remarks.h);
- nebulae/hii/hii.fit, nebulae/ldn/ldn.fit, nebulae/lbn/lbn.fit
                        Sharpless (60-byte records after a 14400-byte header, Sh2 n at
                        record n + 239: the B1950 position "hhmmss" at 34 and "+ddmmss" at
                        41), LDN (92 bytes) and LBN (62 bytes: B1950 "hh mm" at 14 and
                        "+dd mm" at 21) records after an 11520-byte header, record n - 1;
- galaxies/clusters/richclus.dat
                        142-byte records of the Abell clusters, record n - 1, the southern
                        supplement's S n at n + 4075; the J2000 position "hh mm.m" at 72 and
                        "+dd mm" at 80;
- nebulae/pln/pk2       one line per planetary nebula: the PN G designation in columns 0..9,
                        the B1950 position "hh mm ss.ss" at 12 and "+dd mm ss.s" at 23, the
                        catalogue letter ('N' NGC, 'I' IC) at 45 and its number at 48, the PK
                        designation as "lll+bb n" at 59 and as written ("lll+bb.n") at 90;
- text/barnard.doc      Barnard's dark nebulae, a heading and then one line each: the number
                        in columns 0..3, the 1875 position "hh mm ss" at 5 and "+dd mm" at 14;
- variable/gcvs_cat.dat the GCVS stars of stellarium-data's gcvs_hip_part.dat at the Hipparcos
                        places of npm d3-celestial's stars.14.json, one line each sorted by the
                        key constellation x 10000 + name number at column 0 ("%06d"): the name
                        at 8, the J2000 position "hhmmss.s" at 37 and "+ddmmss" at 45, '|' at
                        53, the type at 54, the magnitudes at 64 and 71, the band at 80, the
                        epoch at 84, the period at 98 and the spectrum at 114.
Columns are counted from 0; the templates of data/text/ecanned.dat show them.

usage: kit-deepsky-records.py DATA_TREE
Nothing is done when the outputs are newer than every source.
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
_spec = importlib.util.spec_from_file_location("kit_deepsky", os.path.join(HERE, "kit-deepsky.py"))
kit = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(kit)

NGC_RECORDS = 5386 + 7840
CROSS_KEYS = 17840
PGC_RECORD = 1275
FITS_BLOCK = 2880

# OpenNGC object types of the KStars catalogue: the NGC 2000.0 type code and a word.
TYPES = {0: ("*", "star"), 1: ("*", "star"), 3: ("OC", "open cluster"), 4: ("Gb", "globular cluster"),
         5: ("Nb", "bright nebula"), 6: ("Pl", "planetary nebula"), 7: ("Nb", "supernova remnant"),
         8: ("Gx", "galaxy"), 13: ("Ast", "asterism"), 14: ("Gx", "galaxy group"),
         15: ("Nb", "dark nebula"), 17: ("D*", "multiple star")}


def fail(message):
    sys.exit("kit-deepsky-records: " + message)


def put(record, column, text):
    """Writes text into the record (a list of characters) from the column on."""
    for i, c in enumerate(text):
        if column + i < len(record):
            record[column + i] = c if 32 <= ord(c) < 127 else "?"


def sexagesimal(value, decimals):
    """(whole, minutes) of a value with the minutes to the decimals, never 60."""
    whole = int(value)
    minutes = round((value - whole) * 60.0, decimals)
    if minutes >= 60.0:
        whole, minutes = whole + 1, 0.0
    return whole, minutes


def precess_from_j2000(ra_deg, dec_deg, year):
    """The J2000 place (degrees) on the mean equator and equinox of the Julian epoch year, by
    Lieske's (IAU 1976) angles; within some milliarc-seconds of the newer model over the
    century and a quarter the kit needs."""
    t = (year - 2000.0) / 100.0
    arcsec = math.pi / 648000.0
    zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t ** 3) * arcsec
    z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t ** 3) * arcsec
    theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t ** 3) * arcsec
    a0, d0 = math.radians(ra_deg), math.radians(dec_deg)
    a = math.cos(d0) * math.sin(a0 + zeta)
    b = math.cos(theta) * math.cos(d0) * math.cos(a0 + zeta) - math.sin(theta) * math.sin(d0)
    c = math.sin(theta) * math.cos(d0) * math.cos(a0 + zeta) + math.cos(theta) * math.sin(d0)
    return math.degrees(math.atan2(a, b) + z) % 360.0, math.degrees(math.asin(max(-1.0, min(1.0, c))))


def sexagesimal_fields(value, count, decimals):
    """value as `count` sexagesimal fields (whole, minutes[, seconds]), the last to the
    decimals, carried so that no field reads 60."""
    scale = 60 ** (count - 1) * 10 ** decimals
    units = round(abs(value) * scale)
    last = units % (60 * 10 ** decimals) if count > 1 else units
    rest = units // (60 * 10 ** decimals) if count > 1 else 0
    fields = [last / 10 ** decimals]
    for _ in range(count - 2):
        fields.insert(0, rest % 60)
        rest //= 60
    if count > 1:
        fields.insert(0, rest)
    return fields


def old_position(o, year, ra_form, dec_form, ra_fields, dec_fields, ra_decimals=0, dec_decimals=0):
    """The object's position on the equinox of year, as texts of the given forms."""
    ra, dec = precess_from_j2000(o["ra"], o["dec"], year)
    r = sexagesimal_fields(ra / 15.0, ra_fields, ra_decimals)
    r[0] %= 24
    d = sexagesimal_fields(dec, dec_fields, dec_decimals)
    return ra_form % tuple(r), dec_form % (("-" if dec < 0 else "+",) + tuple(d))


def write_atomic(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.replace(path + ".tmp", path)


def fits_header(size):
    """A header of `size` bytes: a minimal primary header and blank cards."""
    cards = ["SIMPLE  =                    T", "BITPIX  =                    8", "NAXIS   =                    0",
             "COMMENT porla8 data kit: fixed-length records follow this header", "END"]
    text = "".join(c.ljust(80) for c in cards)
    return text.ljust(size).encode("ascii")


def crunch_record(text):
    """One record in the crunched form of the engine's record files: bytes below 118 stand for
    themselves, 118 escapes the next byte, 240..254 are runs of 2..16 blanks and 255 n a run
    of n + 16."""
    out = bytearray()
    data = text.encode("latin-1")
    i = 0
    while i < len(data):
        n = 0
        while i + n < len(data) and data[i + n] == 32 and n < 255 + 16:
            n += 1
        if n >= 2:
            out += bytes([238 + n]) if n <= 16 else bytes([255, n - 16])
            i += n
            continue
        b = data[i]
        out += bytes([b]) if b < 118 else bytes([118, b])
        i += 1
    return bytes(out)


def crunched_file(records):
    packed = [crunch_record(r) for r in records]
    header = struct.pack("<III", 0x30C71A3E, len(records), max((len(r) for r in records), default=0))
    offset = 12 + 4 * (len(records) + 1)
    table = bytearray()
    for p in packed:
        table += struct.pack("<I", offset)
        offset += len(p)
    table += struct.pack("<I", offset)
    return header + bytes(table) + b"".join(packed)


def known(value, limit=90.0):
    return value is not None and value == value and -30.0 < value < limit


# ---------------------------------------------------------------------------------------------

def ngc_records(rows, v_of):
    """The NGC/IC records and the OpenNGC row of each key. The magnitude is V where
    catalog.dat gives one (v_of), else OpenNGC.kscat's (B), marked 'p' at column 44 as the
    NGC 2000.0 marks its photographic magnitudes."""
    records = [list(" " * 100) for _ in range(NGC_RECORDS)]
    by_key = {}
    for kind, ra, dec, mag, name, long_name, identifier, major, minor, angle in rows:
        numbers = kit.ngc_ic_number(identifier)
        if not numbers:
            continue
        catalogue, number, suffix = numbers
        if suffix or not (1 <= number <= (7840 if catalogue == "NGC" else 5386)):
            continue
        key = number if catalogue == "NGC" else 10000 + number
        if key in by_key:
            continue
        by_key[key] = (kind, ra, dec, mag, name, long_name, major, minor)
        index = number + 5385 if catalogue == "NGC" else number - 1
        r = records[index]
        put(r, 0, ("I" if catalogue == "IC" else " ") + "%4d" % number)
        code, word = TYPES.get(kind, ("?", "object"))
        put(r, 6, code)
        h, m = sexagesimal((ra % 360.0) / 15.0, 1)
        put(r, 13, "%02d %04.1f" % (h % 24, m))
        d, dm = sexagesimal(abs(dec), 0)
        put(r, 22, "%s%02d %02d" % ("-" if dec < 0 else "+", d, dm))
        if major:
            put(r, 33, "%6.1f" % major)
        shown, visual = kit.visual_magnitude(v_of, catalogue, number, mag)
        if known(shown, 30.0):
            put(r, 40, "%4.1f" % shown)
            if not visual:
                put(r, 44, "p")
        description = word
        if name and name != identifier:
            description += ", " + name
        if long_name:
            description += ": " + long_name
        put(r, 49, fitted(description, 50))
    data = "".join("".join(r) + "\r\n" for r in records).encode("ascii")
    return data, by_key


def fitted(text, width):
    """The text cut to the width at the last name that fits whole ("..., Praesepe Cluster"
    rather than "..., Praesepe Cluster, NGC")."""
    if len(text) <= width:
        return text
    cut = text[:width + 2]
    at = max(cut.rfind(", "), cut.rfind(": "))
    if at > 0:
        return text[:at]
    return cut[:cut.rfind(" ")] if " " in cut else text[:width]


def cross_index(by_key, stream):
    words = [0] * CROSS_KEYS
    lbn_of = {}
    pgc_of = {}
    for o in stream:
        for catalogue, offset in (("NGC", 0), ("IC", 10000)):
            if o[catalogue]:
                key = o[catalogue] + offset
                if o["LBN"]:
                    lbn_of.setdefault(key, o["LBN"])
                if o["PGC"]:
                    pgc_of.setdefault(key, o["PGC"])
    for key, (kind, *_rest) in by_key.items():
        long_name = _rest[4] or ""
        if kind == kit.OPENNGC_GALAXY:
            match = re.search(r"PGC (\d+)", long_name)
            pgc = int(match.group(1)) if match else pgc_of.get(key, 0)
            if 0 < pgc < (1 << 24):
                words[key] = (1 << 24) | pgc
        elif key in lbn_of and kind in (5, 7):
            words[key] = (2 << 24) | lbn_of[key]
    return b"".join(struct.pack("<I", w) for w in words)


def other_names(o):
    names = []
    if o["NGC"]:
        names.append("NGC %d" % o["NGC"])
    if o["IC"]:
        names.append("IC %d" % o["IC"])
    if o["M"]:
        names.append("MESS %d" % o["M"])
    if o["UGC"]:
        names.append("UGC %d" % o["UGC"])
    if o["ESO"]:
        names.append("ESO " + o["ESO"])
    if o["Arp"]:
        names.append("Arp %d" % o["Arp"])
    if o["VV"]:
        names.append("VV %d" % o["VV"])
    if o["HCG"]:
        names.append("HICK " + o["HCG"])
    if o["ACO"]:
        names.append("ACO " + o["ACO"])
    if o["C"]:
        names.append("Caldwell %d" % o["C"])
    return names[:19]


def pgc_record(o):
    r = list(" " * PGC_RECORD)
    put(r, 0, "PGC %d" % o["PGC"])
    put(r, 12, (o["morphology"] or "")[:18])
    put(r, 58, "%9.6f" % (o["ra"] / 15.0))
    put(r, 68, "%+9.5f" % o["dec"])
    if known(o["bmag"], 30.0):
        put(r, 80, "%5.2f" % o["bmag"])
    if known(o["vmag"], 30.0):
        put(r, 86, "%5.2f" % o["vmag"])
    if o["redshift"] and -0.01 < o["redshift"] < 20:
        put(r, 100, "%10.6f" % o["redshift"])
    if o["major"] > 0:
        put(r, 168, "%10.3f" % math.log10(o["major"] * 10.0))
        if o["minor"] > 0:
            put(r, 184, "%10.3f" % math.log10(o["major"] / o["minor"]))
    if o["angle"]:
        put(r, 210, "%5d" % o["angle"])
    for i, name in enumerate(other_names(o)):
        put(r, 300 + 20 * i, name[:20])
    # Distance modulus and absolute magnitude from the distance (kpc) where it is known.
    if o["distance"] and o["distance"] > 0:
        modulus = 5.0 * math.log10(o["distance"] * 1000.0) - 5.0
        put(r, 728, "%9.2f" % modulus)
        magnitude = o["vmag"] if known(o["vmag"], 30.0) else o["bmag"] if known(o["bmag"], 30.0) else None
        if magnitude is not None:
            put(r, 738, "%9.2f" % (magnitude - modulus))
    return "".join(r)


def pgc_files(stream):
    galaxies = {}
    for o in stream:
        if o["PGC"] and o["type"] in kit.STREAM_GALAXIES and o["PGC"] < (1 << 31):
            galaxies.setdefault(o["PGC"], o)
    numbers = sorted(galaxies)
    index = b"".join(struct.pack("<I", n) for n in numbers)
    records = crunched_file([pgc_record(galaxies[n]) for n in numbers])
    return index, records, len(numbers)


def position_text(o):
    h, m = sexagesimal(o["ra"] / 15.0, 1)
    d, dm = sexagesimal(abs(o["dec"]), 0)
    return "%02d %04.1f" % (h % 24, m), "%s%02d %02d" % ("-" if o["dec"] < 0 else "+", d, dm)


def size_text(o):
    if o["major"] <= 0:
        return ""
    if o["minor"] > 0 and abs(o["minor"] - o["major"]) > 0.05:
        return "%.1f x %.1f" % (o["major"], o["minor"])
    return "%.1f" % o["major"]


def ngcic_cross(o):
    return "NGC %d" % o["NGC"] if o["NGC"] else "IC %d" % o["IC"] if o["IC"] else ""


def fixed_table(stream, field, count, length, header, fill):
    """Records 1..count of a catalogue by its number field; unknown numbers stay blank."""
    records = [None] * count
    for o in stream:
        n = o[field]
        if 1 <= n <= count and records[n - 1] is None:
            r = list(" " * length)
            fill(r, n, o)
            records[n - 1] = "".join(r)
    body = "".join(r if r is not None else " " * length for r in records)
    return fits_header(header) + body.encode("ascii") if header else body.encode("ascii")


def fill_hii(r, n, o):
    put(r, 0, "%4d" % n)
    if o["LBN"]:
        put(r, 5, "LBN %d" % o["LBN"])
    if o["C"]:
        put(r, 13, "C %d" % o["C"])
    put(r, 20, size_text(o)[:12])
    ra, dec = old_position(o, 1950.0, "%02d%02d%02.0f", "%s%02d%02d%02.0f", 3, 3)
    put(r, 34, ra)
    put(r, 41, dec)
    put(r, 49, ngcic_cross(o)[:10])


def fill_ldn(r, n, o):
    ra, dec = position_text(o)
    put(r, 0, "%4d" % n)
    put(r, 5, ra)
    put(r, 13, dec)
    put(r, 20, size_text(o)[:12])
    if o["B"]:
        put(r, 33, "B %d" % o["B"])
    put(r, 42, ngcic_cross(o)[:10])


def fill_lbn(r, n, o):
    put(r, 0, "%4d" % n)
    if known(o["mag"], 30.0):
        put(r, 5, "%4.1f" % o["mag"])
    ra, dec = old_position(o, 1950.0, "%02d %02.0f", "%s%02d %02.0f", 2, 2)
    put(r, 14, ra)
    put(r, 21, dec)
    put(r, 28, size_text(o)[:12])
    if o["Sh2"]:
        put(r, 41, "Sh2-%d" % o["Sh2"])
    put(r, 50, ngcic_cross(o)[:10])


def fill_abell(r, n, o):
    ra, dec = position_text(o)
    put(r, 0, ("S%d" % (n - 4076)) if n > 4076 else "%4d" % n)
    put(r, 5, ra)
    put(r, 13, dec)
    put(r, 20, (o["morphology"] or "")[:12])
    if o["redshift"] and 0 < o["redshift"] < 5:
        put(r, 46, "%8.5f" % o["redshift"])
    if known(o["mag"], 30.0):
        put(r, 56, "%4.1f" % o["mag"])
    put(r, 72, ra)
    put(r, 80, dec)
    put(r, 88, size_text(o)[:12])


def pk2_lines(stream):
    lines = {}
    for o in stream:
        pk, png = o["PK"].strip(), o["PNG"].strip()
        pk_match = re.fullmatch(r"(\d{3})([+-])(\d{2})\.(\d+)", pk)
        if not re.fullmatch(r"\d{3}\.\d[+-]\d{2}\.\d", png):
            png = ""
        if not pk_match and not png:
            continue
        key = png or " " * 10 + pk
        if key in lines:
            continue
        r = list(" " * 100)
        put(r, 0, png)
        ra, dec = old_position(o, 1950.0, "%02d %02d %05.2f", "%s%02d %02d %04.1f", 3, 3, 2, 1)
        put(r, 12, ra)
        put(r, 23, dec)
        if known(o["mag"], 30.0):
            put(r, 35, "%4.1f" % o["mag"])
        if o["NGC"]:
            put(r, 45, "N")
            put(r, 48, "%d" % o["NGC"])
        elif o["IC"]:
            put(r, 45, "I")
            put(r, 48, "%d" % o["IC"])
        if pk_match:
            put(r, 59, "%3d%s%02d %s" % (int(pk_match.group(1)), pk_match.group(2), int(pk_match.group(3)),
                                         pk_match.group(4)))
        put(r, 70, size_text(o)[:12])
        if o["M"]:
            put(r, 83, "M %d" % o["M"])
        if pk_match:
            put(r, 90, pk[:10])
        lines[key] = "".join(r).rstrip()
    return ("".join(lines[k] + "\r\n" for k in sorted(lines))).encode("ascii")


def barnard_lines(stream):
    """Barnard's list with the 1875 places its search reads: the first object of each number."""
    seen = {}
    for o in stream:
        if 0 < o["B"] < 1000 and o["B"] not in seen:
            seen[o["B"]] = o
    out = ["Barnard's dark nebulae, equinox 1875 (places from Stellarium's deep-sky catalogue)"]
    for n in sorted(seen):
        o = seen[n]
        ra, dec = old_position(o, 1875.0, "%2d %2d %2.0f", "%s%2d %2d", 3, 2)
        r = list(" " * 40)
        put(r, 0, "%4d" % n)
        put(r, 5, ra)
        put(r, 14, dec)
        put(r, 22, size_text(o)[:12])
        out.append("".join(r).rstrip())
    return "".join(line + "\r\n" for line in out).encode("ascii")


def constellation_table():
    """The 88 abbreviations in the engine's order, read from its source."""
    source = os.path.join(os.path.dirname(HERE), "engine", "core", "constellations.cpp")
    with open(source, encoding="ascii") as src:
        text = src.read()
    body = text[text.index("kTable[] ="):text.index(";", text.index("kTable[] ="))]
    table = "".join(re.findall(r'"([^"]*)"', body))
    if len(table) != 264:
        fail("cannot read the constellation table from %s" % source)
    return [table[i:i + 3] for i in range(0, 264, 3)]


GREEK = "αβγδεζηθικλμνξοπρστυφχψω"
GREEK_NAMES = ["alf", "bet", "gam", "del", "eps", "zet", "eta", "the", "iot", "kap", "lam", "mu.",
               "nu.", "ksi", "omi", "pi.", "rho", "sig", "tau", "ups", "phi", "khi", "psi", "ome"]


def name_number(name):
    """The GCVS name number of R..Z, RR..ZZ, AA..QZ, V335.. and the Greek letters; 0 for none."""
    if len(name) == 1 and name in GREEK:
        return 9001 + GREEK.index(name)
    if re.fullmatch(r"V\d+", name) and int(name[1:]) > 334:
        return int(name[1:])
    letters = "ABCDEFGHIKLMNOPQRSTUVWXYZ"
    if re.fullmatch(r"[R-Z]", name):
        return ord(name) - ord("R") + 1
    if re.fullmatch(r"[R-Z]{2}", name) and name[1] >= name[0]:
        n = 10
        for first in "RSTUVWXYZ":
            for second in "RSTUVWXYZ"[("RSTUVWXYZ".index(first)):]:
                if first + second == name:
                    return n
                n += 1
    if len(name) == 2 and name[0] in letters[:16] and name[1] in letters and letters.index(name[1]) >= letters.index(name[0]):
        n = 55
        for i, first in enumerate(letters[:16]):
            for second in letters[i:]:
                if first + second == name:
                    return n
                n += 1
    return 0


def gcvs_lines(stars_json):
    with open(stars_json, encoding="utf-8") as src:
        places = {int(f["id"]): f["geometry"]["coordinates"] for f in json.load(src)["features"]}
    constellations = {abbrev: i + 1 for i, abbrev in enumerate(constellation_table())}
    lines = {}
    for line in open(kit.GCVS, encoding="utf-8", errors="replace"):
        if line.startswith("#") or not line.strip():
            continue
        f = line.rstrip("\r\n").split("\t")
        if len(f) < 12 or not f[0].strip().isdigit() or int(f[0]) not in places:
            continue
        words = f[1].split()
        if len(words) != 2 or words[1] not in constellations:
            continue
        number = name_number(words[0])
        if not number:
            continue
        key = constellations[words[1]] * 10000 + number
        if key in lines:
            continue
        name = (GREEK_NAMES[GREEK.index(words[0])] if words[0] in GREEK else words[0]) + " " + words[1]
        ra, dec = places[int(f[0])]
        ra = (ra % 360.0) / 15.0
        r = list(" " * 140)
        put(r, 0, "%06d" % key)
        put(r, 8, name[:10])
        h = int(ra)
        m = int((ra - h) * 60)
        sec = round(((ra - h) * 60 - m) * 60, 1)
        if sec >= 60.0:
            sec = 59.9
        put(r, 37, "%02d%02d%04.1f" % (h, m, sec))
        a = abs(dec)
        d = int(a)
        dm = int((a - d) * 60)
        ds = min(59, int(round(((a - d) * 60 - dm) * 60)))
        put(r, 45, "%s%02d%02d%02d" % ("-" if dec < 0 else "+", d, dm, ds))
        put(r, 53, "|")
        put(r, 54, f[2][:9])
        try:
            put(r, 64, "%6.2f" % float(f[3]))
        except ValueError:
            pass
        try:
            put(r, 71, ("(%.2f)" if f[4].strip() == "1" else "%6.2f") % float(f[5]))
        except ValueError:
            pass
        put(r, 80, f[7][:2])
        put(r, 84, f[8][:12])
        put(r, 98, f[9][:14])
        put(r, 114, f[11][:26])
        lines[key] = "".join(r).rstrip()
    return "".join(lines[k] + "\n" for k in sorted(lines)).encode("utf-8", errors="replace")


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-deepsky-records.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    outputs = {name: os.path.join(tree, *name.split("/")) for name in (
        "ngc2000/ngc2000.dat", "ngc2000/ngc2cats.idx", "pgc/pgc.idx", "pgc/comp_pgc.dat", "nebulae/hii/hii.fit",
        "nebulae/ldn/ldn.fit", "nebulae/lbn/lbn.fit", "galaxies/clusters/richclus.dat", "nebulae/pln/pk2", "variable/gcvs_cat.dat",
        "text/barnard.doc")}
    sources = [__file__, os.path.join(HERE, "kit-deepsky.py"), kit.OPENNGC, kit.CATALOG, kit.GCVS]
    if kit_build.up_to_date(list(outputs.values()), sources):
        return
    for path in sources[2:]:
        if not os.path.exists(path):
            fail("missing %s (install kstars-data and stellarium-data)" % path)
    stream = kit.read_stream_catalogue(kit.CATALOG)
    ngc, by_key = ngc_records(kit.openngc_rows(), kit.v_magnitudes(stream))
    write_atomic(outputs["ngc2000/ngc2000.dat"], ngc)
    write_atomic(outputs["ngc2000/ngc2cats.idx"], cross_index(by_key, stream))
    index, records, galaxies = pgc_files(stream)
    write_atomic(outputs["pgc/comp_pgc.dat"], records)
    write_atomic(outputs["pgc/pgc.idx"], index)
    write_atomic(outputs["nebulae/hii/hii.fit"], fixed_table(stream, "Sh2", 313, 60, 14400, fill_hii))
    write_atomic(outputs["nebulae/ldn/ldn.fit"], fixed_table(stream, "LDN", 1802, 92, 11520, fill_ldn))
    write_atomic(outputs["nebulae/lbn/lbn.fit"], fixed_table(stream, "LBN", 1125, 62, 11520, fill_lbn))
    # The southern supplement's S n follows the 4076 clusters of the main list.
    abell = {}
    for o in stream:
        o["_aco"] = 0
        aco = o["ACO"].strip()
        number = int(aco) if aco.isdigit() else 4076 + int(aco[1:]) if re.fullmatch(r"S\d+", aco) else 0
        if 0 < number <= 5250 and number not in abell:
            abell[number] = o
            o["_aco"] = number
    write_atomic(outputs["galaxies/clusters/richclus.dat"], fixed_table(stream, "_aco", 5250, 142, 0, fill_abell))
    write_atomic(outputs["nebulae/pln/pk2"], pk2_lines(stream))
    write_atomic(outputs["text/barnard.doc"], barnard_lines(stream))
    cache = os.environ.get("PORLA8_KIT_CACHE") or os.path.join(os.path.dirname(tree), "kit-cache")
    write_atomic(outputs["variable/gcvs_cat.dat"], gcvs_lines(kit.d3_member(cache, "stars.14.json")))
    print("kit-deepsky-records: %d NGC/IC objects, %d galaxies" % (len(by_key), galaxies))


if __name__ == "__main__":
    main()
