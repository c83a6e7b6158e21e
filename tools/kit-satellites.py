#!/usr/bin/env python3
"""Builds the artificial-satellite files of the data kit from gpredict's satellite data:

  bright.tle           the element sets of gpredict's "Brightest" list (visual.cat), the
                       chart's default element file
  satell/all.tle       every element set of satellites.dat
  satell/<list>.tle    one file per gpredict list (amateur, weather, ...), named after the
                       list file

Element files are three-line sets: the name (gpredict's NAME, cut to 24 characters), line 1
and line 2 exactly as satellites.dat gives them, each line ended by CR LF as element files
are published. Sets appear in ascending catalogue number (the magnitude merge reads the
outside lists in that order). A set whose lines do not carry their two element columns
(69 characters starting "1 " and "2 ") is left out.

Run by tools/build-data-kit with the staged data tree as its argument. Nothing is done when
the outputs are newer than the sources; files are written to scratch names, then renamed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)
import kit_charset  # noqa: E402  (the program's character set, beside this file)

SATDATA = "/usr/share/gpredict/data/satdata"


def read_sets(path):
    sets = {}
    number, fields = None, {}
    with open(path, encoding="latin-1") as f:
        for raw in f:
            line = raw.rstrip("\r\n")
            if line.startswith("[") and line.endswith("]"):
                if number is not None:
                    sets[number] = fields
                number, fields = line[1:-1], {}
            elif "=" in line:
                key, value = line.split("=", 1)
                fields[key] = value
    if number is not None:
        sets[number] = fields
    good = {}
    for number, f in sets.items():
        l1, l2 = f.get("TLE1", ""), f.get("TLE2", "")
        if len(l1) >= 69 and len(l2) >= 69 and l1.startswith("1 ") and l2.startswith("2 "):
            name = f.get("NAME", number).strip() or number
            good[int(number)] = (name[:24], l1[:69], l2[:69])
    return good


def read_list(path):
    with open(path, encoding="latin-1") as f:
        lines = [l.strip() for l in f]
    return [int(l) for l in lines[1:] if l.isdigit()]


def write_tle(path, numbers, sets):
    scratch = path + ".tmp"
    with open(scratch, "wb") as out:
        for n in sorted(set(numbers)):
            if n in sets:
                for line in sets[n]:
                    out.write(kit_charset.program_text(line).encode("latin-1") + b"\r\n")
        out.flush()
        os.fsync(out.fileno())
    os.replace(scratch, path)


def main():
    out = sys.argv[1]
    source = os.path.join(SATDATA, "satellites.dat")
    if not os.path.exists(source):
        print("kit-satellites: gpredict's satellite data is missing (package gpredict)", file=sys.stderr)
        return 1
    lists = sorted(f for f in os.listdir(SATDATA) if f.endswith(".cat"))
    os.makedirs(os.path.join(out, "satell"), exist_ok=True)
    targets = [os.path.join(out, "bright.tle"), os.path.join(out, "satell", "all.tle")]
    targets += [os.path.join(out, "satell", l[:-4].lower() + ".tle") for l in lists]
    sources = [os.path.join(SATDATA, f) for f in lists + ["satellites.dat"]]
    if kit_build.up_to_date(targets, sources + [os.path.abspath(__file__)]):
        return 0
    sets = read_sets(source)
    write_tle(targets[0], read_list(os.path.join(SATDATA, "visual.cat")), sets)
    write_tle(targets[1], sets.keys(), sets)
    for l, target in zip(lists, targets[2:]):
        write_tle(target, read_list(os.path.join(SATDATA, l)), sets)
    return 0


if __name__ == "__main__":
    sys.exit(main())
