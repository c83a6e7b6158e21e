#!/usr/bin/env python3
"""Data kit: Hipparcos catalogue lines and WDS entries of the Hipparcos stars.

Sources (Debian and npm packages, never fetched at run time), joined by kit-tycho.py into its
listing "kit-tycho.csv" beside the data tree (positions of npm d3-celestial's stars.14.json,
stellarium-data's proper motions, KStars' parallaxes), with stellarium-data's
stars/default/hip_plx_err.dat (parallax errors) and wds_hip_part.dat (WDS designations, the
last observed position angle and separation). Written into the data tree:

- hipp/hip_comp.dat  one 451-character line per HIP number (record n = HIP n, blank records
                     for numbers without a star) in the columns of the published main
                     catalogue: the position at the catalogue epoch J1991.25 (moved back from
                     J2000 by the proper motion), V, parallax and its error, proper motions,
                     B-V; the fields no source gives are blank. A crunched record file.
- wds/wds_crun.dat   WDS lines sorted by right ascension (crunched record file): designation
                     at column 0, year at 28, position angle at 42, separation at 52 and the
                     J2000 position of the primary "hhmmss.ss" at 112 and "+ddmmss.s" at 121.

usage: kit-wds-hipparcos.py DATA_TREE   (after kit-tycho.py, whose listing it reads)
Nothing is done when the outputs are newer than every source.
"""
import importlib.util
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

HERE = os.path.dirname(os.path.abspath(__file__))
STELLARIUM = "/usr/share/stellarium/stars/default"
PLX_ERR = os.path.join(STELLARIUM, "hip_plx_err.dat")
WDS = os.path.join(STELLARIUM, "wds_hip_part.dat")
_spec = importlib.util.spec_from_file_location("kit_records", os.path.join(HERE, "kit-deepsky-records.py"))
records_kit = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(records_kit)

HIP_LINE = 451
YEARS_BACK = 2000.0 - 1991.25


def fail(message):
    sys.exit("kit-wds-hipparcos: " + message)


def table(path):
    rows = {}
    with open(path, encoding="utf-8", errors="replace") as src:
        for line in src:
            if line.startswith("#") or not line.strip():
                continue
            f = line.rstrip("\r\n").split("\t")
            if f[0].strip().isdigit():
                rows.setdefault(int(f[0]), f)
    return rows


def hms(value, seconds_format):
    h = int(value)
    m = int((value - h) * 60)
    s = ((value - h) * 60 - m) * 60
    text = seconds_format % s
    if float(text) >= 60.0:
        text = seconds_format % 59.99
    return h, m, text


def hip_line(star, plx_error):
    hip, ra, dec, v, bv, pm_ra, pm_dec, plx = star
    cos_dec = max(math.cos(math.radians(dec)), 1e-9)
    ra91 = (ra - pm_ra * YEARS_BACK / 3.6e6 / cos_dec) % 360.0
    dec91 = dec - pm_dec * YEARS_BACK / 3.6e6
    r = [" "] * HIP_LINE
    put = records_kit.put
    put(r, 0, "H")
    for column in (1, 14, 16, 28, 40, 46, 48, 50, 63, 76, 78, 86, 95, 104, 111, 118, 125, 132):
        r[column] = "|"
    put(r, 2, "%12d" % hip)
    h, m, s = hms(ra91 / 15.0, "%05.2f")
    put(r, 17, "%02d %02d %s" % (h, m, s))
    d, dm, ds = hms(abs(dec91), "%04.1f")
    put(r, 29, "%s%02d %02d %s" % ("-" if dec91 < 0 else "+", d, dm, ds))
    put(r, 41, "%5.2f" % v)
    put(r, 51, "%012.8f" % ra91)
    put(r, 64, "%+012.8f" % dec91)
    if plx:
        put(r, 79, "%7.2f" % plx)
    put(r, 87, "%8.2f" % pm_ra)
    put(r, 96, "%8.2f" % pm_dec)
    if plx_error is not None:
        put(r, 119, "%6.2f" % plx_error)
    if bv is not None:
        put(r, 245, "%6.3f" % bv)
    return "".join(r)


def wds_line(wds, star):
    hip, ra, dec = star[0], star[1], star[2]
    r = [" "] * 131
    put = records_kit.put
    put(r, 0, wds[1][:10])
    put(r, 28, wds[2][:4])
    put(r, 42, "%3s" % wds[3][:3])
    put(r, 52, "%5s" % wds[4][:5])
    h, m, s = hms((ra % 360.0) / 15.0, "%05.2f")
    put(r, 112, "%02d%02d%s" % (h, m, s))
    d, dm, ds = hms(abs(dec), "%04.1f")
    put(r, 121, "%s%02d%02d%s" % ("-" if dec < 0 else "+", d, dm, ds))
    return "".join(r)


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-wds-hipparcos.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    listing = os.path.join(os.path.dirname(tree), "kit-tycho.csv")
    outputs = [os.path.join(tree, "hipp", "hip_comp.dat"), os.path.join(tree, "wds", "wds_crun.dat")]
    sources = [__file__, listing, PLX_ERR, WDS]
    if kit_build.up_to_date(outputs, sources):
        return
    for path in sources[1:]:
        if not os.path.exists(path):
            fail("missing %s (install stellarium-data; kit-tycho.py writes the listing)" % path)
    stars = {}
    with open(listing, encoding="utf-8") as src:
        for line in src:
            if line.startswith("#"):
                continue
            f = line.rstrip("\n").split(",")
            try:
                hip = int(f[0])
                stars[hip] = (hip, float(f[1]), float(f[2]), float(f[3]), float(f[4]) if f[4] else None,
                              float(f[5]), float(f[6]), float(f[7]))
            except (ValueError, IndexError):
                continue
    errors = table(PLX_ERR)
    last = max(stars)
    records = []
    for n in range(last + 1):
        star = stars.get(n)
        if star is None:
            records.append("")
            continue
        e = errors.get(n)
        try:
            plx_error = float(e[1]) if e else None
        except ValueError:
            plx_error = None
        records.append(hip_line(star, plx_error))
    records_kit.write_atomic(outputs[0], records_kit.crunched_file(records))
    doubles = []
    for hip, w in table(WDS).items():
        if hip in stars and len(w) >= 5:
            doubles.append(((stars[hip][1] % 360.0), wds_line(w, stars[hip])))
    doubles.sort()
    records_kit.write_atomic(outputs[1], records_kit.crunched_file([d[1] for d in doubles]))
    print("kit-wds-hipparcos: %d Hipparcos lines, %d double stars" % (len(stars), len(doubles)))


if __name__ == "__main__":
    main()
