#!/usr/bin/env python3
"""Data kit: the constellation list of the tables ("text/constell.nam").

A heading line that begins with the count (as a name list's first line does), then the 88
constellations in the program's order (the order of kit-constellations.py), one a line: the
number at 0-3, the right ascension of the label place in degrees at 6-10, its declination in
degrees at 13-18, the Latin name at 22-41, the abbreviation at 43-45. The label places and
names are those of the western section of KStars' cnames.dat (kstars-data).

usage: kit-constellation-list.py DATA_TREE
Nothing is done when the output is newer than its source and this script.
"""
import importlib.util
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

NAMES = "/usr/share/kstars/cnames.dat"
HERE = os.path.dirname(os.path.abspath(__file__))


def program_order():
    spec = importlib.util.spec_from_file_location("kit_constellations", os.path.join(HERE, "kit-constellations.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.CONSTELLATIONS


def main():
    out = os.path.join(sys.argv[1], "text", "constell.nam")
    if not os.path.exists(NAMES):
        print("kit-constellation-list: %s missing, skipped" % NAMES)
        return
    if kit_build.up_to_date([out], [NAMES, os.path.abspath(__file__)]):
        return
    places = {}
    with open(NAMES, encoding="latin-1") as f:
        section = None
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("C "):
                section = line[2:].strip()
                continue
            if section != "Western" or len(line) < 17:
                continue
            ra = int(line[0:2]) * 15 + int(line[2:4]) / 4.0 + int(line[4:6]) / 240.0
            sign = -1 if line[6] == "-" else 1
            dec = sign * (int(line[7:9]) + int(line[9:11]) / 60.0 + int(line[11:13]) / 3600.0)
            abbreviation = line[13:16]
            name = " ".join(w.capitalize() for w in line[17:].split())
            places[abbreviation.upper()] = (ra, dec, name, abbreviation)
    # Serpens is labelled in its two parts: the list gives the head's place.
    if "SER" not in places and "SCP" in places:
        ra, dec, _, _ = places["SCP"]
        places["SER"] = (ra, dec, "Serpens", "Ser")
    order = program_order()
    # The heading begins with the count, which the list dialogs read.
    lines = ["%04d Constellations: number, label RA and dec (degrees), name, abbreviation" % len(order)]
    for i, a in enumerate(order):
        ra, dec, name, abbreviation = places[a.upper()]
        lines.append("%4d  %5.1f  %6.1f   %-20s %-3s" % (i + 1, ra, dec, name[:20], a))
    assert len(lines) == 89 and all(l[43:46].strip() for l in lines[1:])
    os.makedirs(os.path.dirname(out), exist_ok=True)
    scratch = out + ".new"
    with open(scratch, "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("latin-1"))
        f.flush()
        os.fsync(f.fileno())
    os.replace(scratch, out)
    print("kit-constellation-list: 88 constellations")


if __name__ == "__main__":
    main()
