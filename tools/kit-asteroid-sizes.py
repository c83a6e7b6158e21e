#!/usr/bin/env python3
"""Builds the asteroid size and light-curve files of the data kit from kstars-data's JPL
small-body table (asteroids.dat, JSON of the JPL Small-Body Database):

  asteroid/magetal.dat   3317 fixed records of 74 bytes (73 characters and LF), record n - 1
                         for asteroid n: the number at 0-5 and the name at 7-24; albedo at
                         45-48 ("." at 45, three decimals); diameter in km at 58-62 ("." at
                         61, one decimal). JPL gives no uncertainties: their columns (52-55,
                         64-67) stay blank. A record of an asteroid without either is blank
                         past its name.
  asteroid/lightcur.txt  one line per numbered asteroid with a rotation period: the number at
                         0-6, the name from column 8 (18 characters), the period in hours at
                         27-38, the diameter in km at 40-47 and the albedo at 49-54.

Run by tools/build-data-kit with the staged data tree as its argument; nothing is done when
the outputs are newer than the source; files are written to scratch names, then renamed.
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)
import kit_charset  # noqa: E402  (the program's character set, beside this file)

SOURCE = "/usr/share/kstars/asteroids.dat"
RECORDS = 3317


def number(value):
    try:
        v = float(value)
    except (TypeError, ValueError):
        return None
    return v if v == v and v > 0 else None


def write_atomically(path, data):
    scratch = path + ".new"
    with open(scratch, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(scratch, path)


def main():
    out = os.path.join(sys.argv[1], "asteroid")
    targets = [os.path.join(out, "magetal.dat"), os.path.join(out, "lightcur.txt")]
    if not os.path.exists(SOURCE):
        print("kit-asteroid-sizes: %s missing, skipped" % SOURCE)
        return
    if kit_build.up_to_date(targets, [SOURCE, os.path.abspath(__file__)]):
        return
    os.makedirs(out, exist_ok=True)
    with open(SOURCE, encoding="utf-8") as f:
        table = json.load(f)
    fields = table["fields"]
    col = {name: fields.index(name) for name in ("full_name", "diameter", "albedo", "rot_per")}
    records = {}
    curves = []
    for row in table["data"]:
        m = re.match(r"^\s*(\d+)\s+(.*?)\s*(\(.*\))?\s*$", row[col["full_name"]] or "")
        if not m:
            continue
        n = int(m.group(1))
        name = (m.group(2) or m.group(3) or "").strip("() ")[:18]
        name = kit_charset.program_text(name)
        diameter = number(row[col["diameter"]])
        albedo = number(row[col["albedo"]])
        period = number(row[col["rot_per"]])
        if 1 <= n <= RECORDS:
            r = list(("%6d %-18s" % (n, name)).ljust(73))
            if albedo is not None and albedo < 1:
                r[45:49] = list(("%.3f" % albedo)[1:])          # ".090"
            if diameter is not None and diameter < 10000:
                r[58:63] = list("%5.1f" % diameter)             # " 939.4", '.' at 61
            records[n] = "".join(r[:73])
        if period is not None:
            line = "%7d %-18s %12.6f" % (n, name, period)
            if diameter is not None:
                line += " %8.1f" % diameter
            if albedo is not None:
                line = line.ljust(48) + " %6.3f" % albedo
            curves.append((n, line))
    magetal = "".join((records.get(n) or ("%6d" % n).ljust(73)) + "\n" for n in range(1, RECORDS + 1))
    assert all(len(l) == 73 for l in magetal.split("\n")[:-1])
    write_atomically(targets[0], magetal.encode("latin-1"))
    curves.sort()
    text = "".join(l + "\n" for _, l in curves)
    write_atomically(targets[1], text.encode("latin-1"))
    print("kit-asteroid-sizes: %d size records, %d rotation periods" % (len(records), len(curves)))


if __name__ == "__main__":
    main()
