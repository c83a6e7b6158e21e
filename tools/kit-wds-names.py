#!/usr/bin/env python3
"""Data kit: the double-star discoverer codes and the discoverer-designation list.

Sources (Debian packages, never fetched at run time): stellarium-data's
stars/default/extra_name.fab (the discoverer designations of the WDS pairs with Hipparcos
numbers, such as "Σ_2272" or "HDS_1"), its wds_hip_part.dat (the WDS entries those numbers
belong to) and the Hipparcos places of the listing "kit-tycho.csv" that kit-tycho.py writes
beside the data tree. Written into the data tree:

- crossid/namesort.dat  one 34-byte line per designation (LF), sorted by the code (upper
                        case) and then the number: the three-character WDS discoverer code
                        in columns 0..2, the number right-aligned in 3..7, the primary's
                        position on the mean equator and equinox of 1900.0 (the J2000 place
                        precessed back; no proper motion applied) as "hhmmss" at 9 and
                        "+ddmmss" at 15, and the WDS designation at 23;
- text/double.nam       one line per code of that list, in code order: the code in three
                        columns, a blank and the discoverer's name where this builder knows
                        it (the code alone otherwise).

Stellarium writes some codes in the traditional Greek symbols; they become the WDS codes
(Σ STF, ΟΣ STT, β BU, β pm BUP, Δ DUN, φ FIN). Designations the three-character search
cannot express are left out: the appendix lists (Σ I, Σ II, ΟΣΣ: STFA, STFB, STTA), William
Herschel's class numbers ("H 5 79"), symbols without a settled WDS code (λ, Lβ, βG), and the
one- and two-letter codes whose discoverer is not listed below (the name search reads a code
line only when it is three characters long). The WDS entries carry no ADS numbers, so no
"crossid/adssort.dat" is written.

usage: kit-wds-names.py DATA_TREE   (after kit-tycho.py, whose listing it reads)
Nothing is done when the outputs are newer than every source.
"""
import importlib.util
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

HERE = os.path.dirname(os.path.abspath(__file__))
STELLARIUM = "/usr/share/stellarium/stars/default"
NAMES = os.path.join(STELLARIUM, "extra_name.fab")
WDS = os.path.join(STELLARIUM, "wds_hip_part.dat")
_spec = importlib.util.spec_from_file_location("kit_records", os.path.join(HERE, "kit-deepsky-records.py"))
records_kit = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(records_kit)

EQUINOX = 1900.0

# Traditional symbols of Stellarium's designations and the WDS codes they stand for.
SYMBOLS = {"Σ": "STF", "ΟΣ": "STT", "β": "BU", "β_pm": "BUP", "Δ": "DUN", "φ": "FIN"}

# Discoverers (or the programme, observatory or catalogue) behind the WDS codes.
DISCOVERERS = {
    "A": "Aitken, R. G.",
    "AC": "Clark, Alvan",
    "AGC": "Clark, Alvan Graham",
    "ARG": "Argelander, F. W. A.",
    "B": "van den Bos, W. H.",
    "BAL": "Baillaud, J.",
    "BAR": "Barnard, E. E.",
    "BAZ": "Baize, P.",
    "BSO": "Brisbane Observatory",
    "BU": "Burnham, S. W.",
    "BUP": "Burnham, S. W. (proper-motion pairs)",
    "CHE": "Chevalier, S.",
    "CHR": "CHARA speckle programme",
    "COO": "Cordoba Observatory",
    "COU": "Couteau, P.",
    "DA": "Dawes, W. R.",
    "DAW": "Dawson, B. H.",
    "DJU": "Djurkovic, P.",
    "DON": "Donner, A.",
    "DOO": "Doolittle, E.",
    "DUN": "Dunlop, J.",
    "EDG": "Edgecomb, D. W.",
    "ENG": "Engelmann, R.",
    "ES": "Espin, T. E.",
    "FIN": "Finsen, W. S.",
    "FOX": "Fox, P.",
    "FRK": "Franks, W. S.",
    "GAL": "Gallo, J.",
    "GIC": "Giclas, H. L.",
    "GLE": "Gale, W. F.",
    "GLP": "Glasenapp, S.",
    "GNT": "Grant, R.",
    "GSH": "Glaisher, J.",
    "GYL": "Goyal, A. N.",
    "H": "Herschel, W.",
    "HDO": "Harvard College Observatory",
    "HDS": "Hipparcos",
    "HEI": "Heintz, W. D.",
    "HJ": "Herschel, J.",
    "HLD": "Holden, E. S.",
    "HLM": "Holmes, E.",
    "HO": "Hough, G. W.",
    "HRG": "Hargrave, L.",
    "HU": "Hussey, W. J.",
    "HWE": "Howe, H. A.",
    "I": "Innes, R. T. A.",
    "J": "Jonckheere, R.",
    "KUI": "Kuiper, G. P.",
    "LAL": "Lalande, J. J.",
    "LCL": "Lacaille, N. L.",
    "LDS": "Luyten, W. J.",
    "MLR": "Muller, P.",
    "OCC": "Lunar occultation",
    "R": "Russell, H. C.",
    "RHD": "Richaud, J.",
    "RMK": "Rumker, C.",
    "RST": "Rossiter, R. A.",
    "S": "South, J.",
    "SHJ": "South, J. and Herschel, J.",
    "SKF": "Skiff, B. A.",
    "STF": "Struve, F. G. W.",
    "STT": "Struve, O.",
    "TDS": "Tycho double stars",
    "TOK": "Tokovinin, A.",
    "WNO": "U. S. Naval Observatory, Washington",
    "WOR": "Worley, C. E.",
    "WSI": "U. S. Naval Observatory speckle interferometry",
}

DESIGNATION = re.compile(r"^(.+?)_(\d+)$")
LINE_BYTES = 34


def fail(message):
    sys.exit("kit-wds-names: " + message)


def wds_code(prefix):
    """The WDS code of a designation's prefix; None when the search cannot reach it."""
    code = SYMBOLS.get(prefix, prefix)
    if not re.fullmatch(r"[A-Z]{1,3}", code):
        return None
    if len(code) < 3 and code not in DISCOVERERS:
        return None
    return code


def read_designations():
    """(code, number, HIP) of every designation the search can reach."""
    out = []
    with open(NAMES, encoding="utf-8") as src:
        for line in src:
            hip, _, name = line.rstrip("\r\n").partition("|")
            m = DESIGNATION.match(name.strip())
            if not hip.strip().isdigit() or not m:
                continue
            code = wds_code(m.group(1))
            number = int(m.group(2))
            if code and 0 < number <= 99999:
                out.append((code, number, int(hip)))
    return out


def read_wds():
    rows = {}
    with open(WDS, encoding="utf-8") as src:
        for line in src:
            f = line.rstrip("\r\n").split("\t")
            if not line.startswith("#") and len(f) > 1 and f[0].strip().isdigit():
                rows.setdefault(int(f[0]), f[1].strip())
    return rows


def read_places(listing):
    places = {}
    with open(listing, encoding="utf-8") as src:
        for line in src:
            f = line.split(",")
            if line.startswith("#") or len(f) < 3:
                continue
            try:
                places[int(f[0])] = (float(f[1]), float(f[2]))
            except ValueError:
                continue
    return places


def name_line(code, number, place, wds):
    ra, dec = records_kit.precess_from_j2000(place[0], place[1], EQUINOX)
    h, m, s = records_kit.sexagesimal_fields(ra / 15.0, 3, 0)
    d, dm, ds = records_kit.sexagesimal_fields(dec, 3, 0)
    line = "%-3s%5d %02d%02d%02d%s%02d%02d%02d %-10s" % (
        code, number, h % 24, m, s, "-" if dec < 0 else "+", d, dm, ds, wds[:10])
    assert len(line) == LINE_BYTES - 1
    return line + "\n"


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-wds-names.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    listing = os.path.join(os.path.dirname(tree), "kit-tycho.csv")
    outputs = [os.path.join(tree, "crossid", "namesort.dat"), os.path.join(tree, "text", "double.nam")]
    sources = [__file__, os.path.join(HERE, "kit-deepsky-records.py"), listing, NAMES, WDS]
    if kit_build.up_to_date(outputs, sources):
        return
    for path in sources[2:]:
        if not os.path.exists(path):
            fail("missing %s (install stellarium-data; kit-tycho.py writes the listing)" % path)
    places = read_places(listing)
    wds = read_wds()
    lines = {}
    for code, number, hip in read_designations():
        if hip in places and hip in wds:
            lines.setdefault((code, number), name_line(code, number, places[hip], wds[hip]))
    keys = sorted(lines)
    records_kit.write_atomic(outputs[0], "".join(lines[k] for k in keys).encode("ascii"))
    codes = sorted({k[0] for k in keys})
    text = "".join(("%-3s %s" % (c, DISCOVERERS[c]) if c in DISCOVERERS else c) + "\r\n" for c in codes)
    records_kit.write_atomic(outputs[1], text.encode("latin-1"))
    print("kit-wds-names: %d designations of %d discoverer codes" % (len(keys), len(codes)))


if __name__ == "__main__":
    main()
