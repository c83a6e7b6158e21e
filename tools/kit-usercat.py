#!/usr/bin/env python3
"""Data kit: a demo user catalogue, the NGC and IC objects as a text table with its definition.

Source: kstars-data's OpenNGC.kscat (SQLite; the OpenNGC database by Mattia Verga,
CC-BY-SA-4.0, credited in "credits.txt" of the data tree by the deep-sky kit). The table
"usercat/openngc.txt" holds one fixed-column line per object in order of increasing right
ascension; "openngc.tdf" at the top of the data tree describes it (hidden at first: the user
turns it on in the catalogue dialog).

usage: kit-usercat.py DATA_TREE
Nothing is done when the outputs are newer than the source, or when the source is missing.
"""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

OPENNGC = "/usr/share/kstars/OpenNGC.kscat"

DEFINITION = """# OpenNGC (Mattia Verga, CC-BY-SA-4.0) as a user catalogue over a text table.
title OpenNGC objects (text table)
file !:\\usercat\\openngc.txt
ra h 1 2
ra m 4 2
ra s 7 5
de d 13 3
de m 17 2
de s 20 4
mag  25 5
sizm 31 6
siz2 38 6
pa   45 3
text 49 14
goto sp
goto ca
sort 1
type 7
field 0.5 300
shown 0
end
"""


def sexagesimal(value, places):
    whole = int(value)
    minutes = (value - whole) * 60
    m = int(minutes)
    seconds = round((minutes - m) * 60, places)
    if seconds >= 60:
        seconds -= 60
        m += 1
    if m >= 60:
        m -= 60
        whole += 1
    return whole, m, seconds


def main():
    out = sys.argv[1]
    table = os.path.join(out, "usercat", "openngc.txt")
    definition = os.path.join(out, "openngc.tdf")
    if not os.path.exists(OPENNGC):
        print("kit-usercat: no OpenNGC.kscat, the demo catalogue is left out")
        return
    if kit_build.up_to_date([table, definition], [OPENNGC, os.path.abspath(__file__)]):
        return
    rows = sqlite3.connect(OPENNGC).execute(
        "select ra, dec, magnitude, name, major_axis, minor_axis, position_angle from cat "
        "where ra is not null and dec is not null and name is not null").fetchall()
    rows.sort(key=lambda r: r[0])
    lines = []
    for ra, dec, mag, name, major, minor, pa in rows:
        if ra == 0 and dec == 0:
            continue  # no position in the source
        h, m, s = sexagesimal((ra % 360.0) / 15.0, 2)
        if h >= 24:
            h -= 24
        d, dm, ds = sexagesimal(abs(dec), 1)
        lines.append("%02d %02d %05.2f %s%02d %02d %04.1f %5.2f %6.2f %6.2f %3d %-14s" % (
            h, m, s, "-" if dec < 0 else "+", d, dm, ds, mag or 0.0, major or 0.0, minor or 0.0,
            int(pa or 0) % 1000, name[:14]))
    os.makedirs(os.path.dirname(table), exist_ok=True)
    for path, text in ((table, "\n".join(lines) + "\n"), (definition, DEFINITION)):
        scratch = path + ".part"
        with open(scratch, "w", encoding="latin-1", newline="\n") as f:
            f.write(text)
        os.replace(scratch, path)


if __name__ == "__main__":
    main()
