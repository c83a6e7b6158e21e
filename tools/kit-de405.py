#!/usr/bin/env python3
"""Data kit: the JPL ephemeris of a fresh install.

Exports JPL DE405 as Debian's casacore-data-jpl-de405 holds it (a casacore table of 1,143
records of 32 days, 1960-2060; the coefficient pointers in the column keywords of "x"), read
with python3-casacore, into the JPL binary layout that solar/jpl_ephemeris.cpp reads:
little-endian, record size 8 x 1018 bytes; record 0 the header (three 84-byte title lines,
the constant names, start, end, span, constant count, AU, EMRAT, the coefficient pointers,
the DE number, the libration pointers), record 1 the constant values, then the data records,
each the start and end Julian dates followed by the 1016 coefficients.

The builder checks what it writes: the records follow each other without gaps and the
series join at every record boundary (a wrong pointer table would break both).

usage: kit-de405.py DATA_TREE       writes DATA_TREE/jpl_eph/jpl_eph.422 (the default name the
program looks for; the DE number inside says 405). Nothing is done when the output is newer
than the table and this builder.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

TABLE = "/usr/share/casacore/data/ephemerides/DE405"
MJD_TO_JD = 2400000.5


def fail(message):
    sys.exit("kit-de405: " + message)


def chebyshev_end(coefficients, at_end):
    """Sum of a Chebyshev series at -1 (start) or +1 (end)."""
    return sum(c * ((1.0 if at_end else (-1.0) ** k)) for k, c in enumerate(coefficients))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: kit-de405.py DATA_TREE")
    out_path = os.path.join(sys.argv[1], "jpl_eph", "jpl_eph.422")
    source = os.path.join(TABLE, "table.dat")
    if not os.path.exists(source):
        print("kit-de405: casacore-data-jpl-de405 is not installed; no JPL ephemeris built",
              file=sys.stderr)
        return
    if kit_build.up_to_date([out_path], [source, os.path.abspath(__file__)]):
        return
    try:
        import casacore.tables as tables
    except ImportError:
        # Debian's python3-casacore lives with the system interpreter.
        system = "/usr/bin/python3"
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
            os.execv(system, [system] + sys.argv)
        print("kit-de405: python3-casacore is not installed; no JPL ephemeris built",
              file=sys.stderr)
        return
    tb = tables.table(TABLE, ack=False)
    kw = tb.getkeywords()
    desc = [int(v) for v in tb.getcolkeywords("x")["Description"]]
    if len(desc) != 39:
        fail("unexpected pointer table")
    pointers = [(desc[e], desc[13 + e], desc[26 + e]) for e in range(13)]
    ncoef = max(p[0] - 1 + p[1] * p[2] * (2 if e == 11 else 3) for e, p in enumerate(pointers))
    mjd = [float(v) for v in tb.getcol("MJD")]
    span = float(kw["dMJD"])
    denum = int(kw["DENUM"])
    rows = len(mjd)
    for i in range(1, rows):
        if abs(mjd[i] - mjd[i - 1] - span) > 1e-9:
            fail("records do not follow each other at row %d" % i)

    record_doubles = ncoef  # the two dates and the coefficients
    record_bytes = 8 * record_doubles
    start = mjd[0] + MJD_TO_JD
    end = mjd[-1] + span + MJD_TO_JD

    names, values = [], []
    for key, value in kw.items():
        if key.startswith("VS_") or key in ("TAB_VERSION", "MJD0", "dMJD"):
            continue
        if isinstance(value, (int, float)) and len(key) <= 6 and len(names) < 400:
            names.append(key)
            values.append(float(value))

    header = bytearray(record_bytes)
    titles = ["JPL Planetary Ephemeris DE%d/LE%d" % (denum, int(kw.get("LENUM", denum))),
              "Start Epoch: JED= %11.1f" % start, "Final Epoch: JED= %11.1f" % end]
    for i, line in enumerate(titles):
        header[84 * i:84 * i + 84] = line.ljust(84).encode("ascii")
    for i, name in enumerate(names):
        header[252 + 6 * i:258 + 6 * i] = name.ljust(6).encode("ascii")
    struct.pack_into("<dddi", header, 2652, start, end, span, len(names))
    struct.pack_into("<dd", header, 2680, float(kw["AU"]), float(kw["EMRAT"]))
    for e in range(12):
        struct.pack_into("<3i", header, 2696 + 12 * e, *pointers[e])
    struct.pack_into("<i3i", header, 2840, denum, *pointers[12])
    constants = bytearray(record_bytes)
    struct.pack_into("<%dd" % len(values), constants, 0, *values)

    previous = None
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    tmp = out_path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header)
        f.write(constants)
        for r in range(rows):
            x = [float(v) for v in tb.getcell("x", r)]
            coefficients = x[:ncoef - 2]
            record = [mjd[r] + MJD_TO_JD, mjd[r] + span + MJD_TO_JD] + coefficients
            # The series of each planet must join the previous record's at the boundary.
            if previous is not None:
                for e in range(9):
                    first, n, subs = pointers[e]
                    for c in range(3):
                        a = previous[first - 1 + ((subs - 1) * 3 + c) * n:][:n]
                        b = record[first - 1 + c * n:][:n]
                        gap = abs(chebyshev_end(a, True) - chebyshev_end(b, False))
                        if gap > 1.0:  # km
                            fail("entry %d does not join at record %d (%.3g km)" % (e, r, gap))
            f.write(struct.pack("<%dd" % record_doubles, *record))
            previous = record
        f.flush()
        os.fsync(f.fileno())
    if os.path.getsize(tmp) != record_bytes * (rows + 2):
        fail("short write")
    os.replace(tmp, out_path)
    print("kit-de405: DE%d, %d records, JD %.1f to %.1f" % (denum, rows, start, end))


if __name__ == "__main__":
    main()
