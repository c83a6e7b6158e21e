#!/usr/bin/env python3
"""Builds the comet and asteroid files of the data kit from kstars-data's JPL small-body
elements (comets.dat, asteroids.dat) and the MPC comet list (cometels.json.gz):

  asteroid/cometg.dat    every element set of every comet as an element line: the count, then
                         one line each (name 0-41, the epoch "%8.5f %2d %4d" at 43 with the
                         mean anomaly at 60, or the time of perihelion and no mean anomaly,
                         q e i w node at 72, equinox "2000.0", M1 at 141 and K at 146, the
                         validity window "Range: " at 155 where the comet has several sets,
                         then "Epoch: " and the osculation epoch where the date is the time
                         of perihelion, CR LF ends)
  comets.dat             the same lines: the element file the program looks comets up in and
                         merges downloaded elements into
  asteroid/cometlim.bin  per line of cometg.dat: float32 brightest magnitude that the orbit
                         allows (99 without one), float32 period in years (0 for open orbits),
                         float64 time of perihelion (JD, TT); after an int32 count, little-endian
  asteroid/mpcorb.dat    every asteroid of asteroids.dat as a line of the MPC's MPCORB layout
                         (numbered objects first, in number order), H and G (0.15 where JPL
                         gives none), a short header ending in a line of dashes; the elements
                         osculate at the kit's epoch (below)
  asteroid/asteroid/NNNN/D.ast, D.lim
                         the shipped element sets of the same asteroids in the same order,
                         osculating at epoch day number D (NNNN = D / 1000): every 50 days
                         within 1000 days of the kit's epoch, every 200 days along the kit's
                         DE405 file (1960-2060); each with its zone file, one word a line over
                         the days from D to the next set's epoch
  asteroid/astnames.dat  the sets' name lines (H, G, designation, number), as the program's
                         MPCORB conversion writes them
  asteroid/astnum        "total leading-numbered window-start window-end 8": the sets' count,
                         how many of them from the first are asteroids 1, 2, 3 ..., and the
                         days of the 50-day window

Each comet is shipped with every element set of its two sources, JPL's (osculating at
epoch.mjd) and the MPC's (at its epoch, or at perihelion where it gives none), one line each:
a closed orbit's line gives its osculation epoch and the mean anomaly then (near-parabolic and
open orbits give the time of perihelion, and their epoch in an "Epoch: " field after the
window), and, where a comet has two sets, each line carries a
"Range: " window from halfway to the other set's epoch, so that a chart takes the set nearest
its date (46P/Wirtanen: JPL's set osculates at its close approach of 2018 December, the MPC's
in 2022 for the passage of 2024; 12P/Pons-Brooks: JPL's is of 1954, the MPC's of 2024). Two
sets of the same epoch (within a day) give one: that of the later perihelion passage, or the
one osculating nearer its perihelion, JPL's on a tie. The same comet is matched by its
designation with any fragment letters (12P, 73P-B, C/2021 S3, D/1993 F2-P1). A comet only the
MPC list holds is shipped from it. M1 and K come from the MPC list when it holds the comet,
else JPL's M1 with K = 4. Objects
whose designation cannot be written in the MPC's packed form are left out of mpcorb.dat.

The asteroids' elements osculate at JPL's epochs (most of them at one date of 2022), and the
program moves them by two-body motion, which drifts by arcminutes a year; so
tools/kit_asteroid_epoch.cpp (porla_kit_asteroid_epoch) integrates every orbit among the
Sun, the planets of the kit's DE405 file (tools/kit-de405.py runs before this builder) and
Ceres, Pallas and Vesta to the kit's epoch: the date of the program's 200-day grid of
element-set epochs (day numbers divisible by 200, 0h TT) nearest the build date, which is
SOURCE_DATE_EPOCH (seconds since 1970) when set, else today. The same sources give the same
kit for 200 days, and the same SOURCE_DATE_EPOCH the same kit at any time; the kit is built
again when the date moves to another epoch. The same builder integrates each orbit once
through the whole DE405 file for the shipped element sets, so that a chart away from the
kit's epoch takes elements osculating within 25 (near the epoch) or 100 days of its date.
Run by tools/build-data-kit with the staged data tree as its argument; nothing is done when
the outputs are newer than the sources; files are written to scratch names, then renamed.
"""
import gzip
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)
import kit_charset  # noqa: E402  (the program's character set, beside this file)

KSTARS = "/usr/share/kstars"
SOURCES = [os.path.join(KSTARS, n) for n in ("comets.dat", "asteroids.dat", "cometels.json.gz")]
DIGITS62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def jd_to_date(jd):
    """Gregorian (Julian before 1582 October 15) year, month and day with fraction."""
    z = math.floor(jd + 0.5)
    f = jd + 0.5 - z
    if z >= 2299161:
        alpha = math.floor((z - 1867216.25) / 36524.25)
        a = z + 1 + alpha - math.floor(alpha / 4)
    else:
        a = z
    b = a + 1524
    c = math.floor((b - 122.1) / 365.25)
    d = math.floor(365.25 * c)
    e = math.floor((b - d) / 30.6001)
    day = b - d - math.floor(30.6001 * e) + f
    month = e - 1 if e < 14 else e - 13
    year = c - 4716 if month > 2 else c - 4715
    return int(year), int(month), day


def date_to_jd(year, month, day):
    """Julian date of a Gregorian calendar date (day with fraction), as the MPC gives dates."""
    if month <= 2:
        year, month = year - 1, month + 12
    a = year // 100
    b = 2 - a + a // 4
    return math.floor(365.25 * (year + 4716)) + math.floor(30.6001 * (month + 1)) + day + b - 1524.5


def comet_key(name):
    """The designation that names one comet in both lists: "12P", "73P-B" (JPL writes the
    fragment after the name, "73P/Schwassmann-Wachmann 3-B"; the MPC after the number,
    "73P-B/Schwassmann-Wachmann"), "C/2021 S3", "D/1993 F2-P1"; None when there is none."""
    name = name.strip()
    m = re.match(r"^(\d+[PDI])(-[A-Z]+)?(/(.*))?$", name)
    if m:
        fragment = m.group(2) or ""
        if not fragment and m.group(4):
            f = re.search(r"-([A-Z]{1,2})$", m.group(4))
            if f:
                fragment = "-" + f.group(1)
        return m.group(1) + fragment
    m = re.match(r"^([CPDXI]/-?\d{1,4} [A-Z][A-Z]?\d*(-[A-Z]+\d*)?)", name)
    return m.group(1) if m else None


def mpc_comets(path):
    """The MPC's comets by key: the record with its epoch (JD, TT) and magnitudes."""
    out = {}
    with gzip.open(path, "rt", encoding="utf-8") as f:
        for c in json.load(f):
            key = comet_key(c.get("Designation_and_name", ""))
            if not key or key in out:
                continue
            try:
                tp = date_to_jd(int(c["Year_of_perihelion"]), int(c["Month_of_perihelion"]),
                                float(c["Day_of_perihelion"]))
                epoch = (date_to_jd(int(c["Epoch_year"]), int(c["Epoch_month"]), float(c["Epoch_day"]))
                         if c.get("Epoch_year") is not None else tp)
                elements = (float(c["Perihelion_dist"]), float(c["e"]), float(c["i"]), float(c["Peri"]),
                            float(c["Node"]), tp)
            except (KeyError, TypeError, ValueError):
                continue
            magnitudes = None
            if c.get("H") is not None and c.get("G") is not None:
                magnitudes = (float(c["H"]), float(c["G"]))
            out[key] = {"name": c["Designation_and_name"].strip(), "epoch": epoch, "elements": elements,
                        "magnitudes": magnitudes}
    return out


def date_text(jd):
    year, month, day = jd_to_date(jd)
    return "%d %d %.5f" % (year, month, day)


def element_line(name, elements, m1, k, epoch=None, window=None):
    """One element line and its cometlim.bin record; elements (q AU, e, i, w, node degrees of
    J2000, time of perihelion JD TT). With an epoch (JD TT) and a closed orbit of moderate
    eccentricity the line gives that date and the mean anomaly at it, so that the line's epoch
    is the osculation epoch; otherwise the time of perihelion, which is then its epoch. A
    window (from JD or None, to JD or None: open ends) is written as the line's "Range: "."""
    q, e, i, w, node, tp = elements
    mean_anomaly = None
    if epoch is not None and e < 0.97:
        # The program turns the mean anomaly back into the time of perihelion with the
        # Sun's Gaussian constant: days per radian = sqrt(a^3 / k^2).
        a = q / (1.0 - e)
        days_per_radian = math.sqrt(a ** 3 / 0.00029591220828559115)
        mean_anomaly = math.degrees((epoch - tp) / days_per_radian) % 360.0
    year, month, day = jd_to_date(tp if mean_anomaly is None else epoch)
    text = "%-42s %8.5f %2d %4d" % (name[:41], day, month, year)
    text = text.ljust(60)
    if mean_anomaly is not None:
        text += "%11.7f" % mean_anomaly
    text = text.ljust(72)
    text += "%9.6f   %10.8f %9.5f   %9.5f   %9.5f    2000.0" % (q, e, i, w, node)
    text = text.ljust(141)
    text += "%4.1f %4.1f" % (m1 if m1 is not None else 0.0, k if m1 is not None else 0.0)
    tail = []
    if window is not None:
        start, end = window
        tail.append("Range: %s %s" % (date_text(start) if start is not None else "1000 1 1.0*",
                                      date_text(end) if end is not None else "3000 1 1.0*"))
    if mean_anomaly is None and epoch is not None:
        # The date above is the time of perihelion: the osculation epoch goes beside it, so
        # that the chart can say how far its date lies from the set's.
        tail.append("Epoch: %s" % date_text(epoch))
    if tail:
        # After column 152, where an element line's type letter stands (blank: a comet).
        text = text.ljust(155) + " ".join(tail)
    if len(text) > 216:
        raise ValueError("element line of %s longer than 216 characters" % name)
    brightest = 99.0
    if m1 is not None:
        brightest = m1 + 5 * math.log10(max(abs(q - 1.0), 0.01)) + 2.5 * k * math.log10(q)
    period = (q / (1.0 - e)) ** 1.5 if e < 1.0 else 0.0
    return text.rstrip(), struct.pack("<ffd", brightest, period, tp)


def comet_set_lines(name, sets, m1, k):
    """The lines of one comet's element sets [(epoch JD, elements)], in epoch order, each valid
    from halfway to the previous set's epoch to halfway to the next one's, so that a chart takes
    the set nearest its date (the first and last open towards the past and the future)."""
    sets = sorted(sets, key=lambda s: s[0])
    out = []
    for n, (epoch, elements) in enumerate(sets):
        window = None
        if len(sets) > 1:
            window = ((sets[n - 1][0] + epoch) / 2 if n > 0 else None,
                      (epoch + sets[n + 1][0]) / 2 if n + 1 < len(sets) else None)
        out.append(element_line(name, elements, m1, k, epoch, window))
    return out


def newer_than(tp, epoch, other_tp, other_epoch):
    """Whether the set of perihelion tp osculating at epoch (JD) serves the newest passage
    better than the other: a later passage, or for the same passage an epoch nearer to it."""
    if abs(tp - other_tp) > 100.0:
        return tp > other_tp
    return abs(epoch - tp) < abs(other_epoch - other_tp)


def comet_lines(path, mpc):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    fields = data["fields"]
    col = {n: fields.index(n) for n in ("full_name", "epoch.mjd", "q", "e", "i", "w", "om", "tp", "M1")}
    lines, limits, shipped = [], [], set()
    from_mpc = 0
    for row in data["data"]:
        try:
            name = row[col["full_name"]].strip()
            q, e = float(row[col["q"]]), float(row[col["e"]])
            i, w, node = (float(row[col[k]]) for k in ("i", "w", "om"))
            tp = float(row[col["tp"]])
            epoch = float(row[col["epoch.mjd"]]) + 2400000.5
        except (TypeError, ValueError):
            continue
        if not name or q <= 0:
            continue
        sets = [(epoch, (q, e, i, w, node, tp))]
        m1, k = None, 4.0
        key = comet_key(name)
        own = mpc.get(key)
        if own:
            shipped.add(key)
            if own["magnitudes"]:
                m1, k = own["magnitudes"]
            if own["elements"][0] > 0:
                if abs(own["epoch"] - epoch) < 1.0:
                    # Two sets for one epoch: the one of the later passage, or osculating
                    # nearer its perihelion, JPL's on a tie.
                    if newer_than(own["elements"][5], own["epoch"], tp, epoch):
                        sets = [(own["epoch"], own["elements"])]
                else:
                    sets.append((own["epoch"], own["elements"]))
                from_mpc += 1
        if m1 is None and row[col["M1"]] is not None:
            m1 = float(row[col["M1"]])
        for line, limit in comet_set_lines(name, sets, m1, k):
            lines.append(line)
            limits.append(limit)
    for key, own in mpc.items():
        if key in shipped or own["elements"][0] <= 0 or not own["name"][:1] in "CPDI":
            continue
        m1, k = own["magnitudes"] if own["magnitudes"] else (None, 4.0)
        for line, limit in comet_set_lines(own["name"], [(own["epoch"], own["elements"])], m1, k):
            lines.append(line)
            limits.append(limit)
        from_mpc += 1
    return lines, limits, from_mpc


def pack_number(n):
    if n < 100000:
        return "%05d" % n
    if n < 620000:
        return DIGITS62[n // 10000] + "%04d" % (n % 10000)
    n -= 620000
    s = ""
    for _ in range(4):
        s = DIGITS62[n % 62] + s
        n //= 62
    return "~" + s


def pack_provisional(text):
    m = re.match(r"^(\d{2})(\d{2}) ([A-Z])([A-Z])(\d*)$", text)
    if not m:
        return None
    century = {"18": "I", "19": "J", "20": "K"}.get(m.group(1))
    if not century:
        return None
    cycle = int(m.group(5) or 0)
    if cycle >= 620:
        return None
    cycle_text = DIGITS62[cycle // 10] + str(cycle % 10)
    return century + m.group(2) + m.group(3) + cycle_text + m.group(4)


def pack_epoch(mjd):
    year, month, day = jd_to_date(mjd + 2400000.5)
    century = {18: "I", 19: "J", 20: "K", 21: "L"}[year // 100]
    return century + "%02d" % (year % 100) + DIGITS62[month] + DIGITS62[int(day + 1e-9)]


def asteroid_lines(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    fields = data["fields"]
    col = {n: fields.index(n) for n in fields}
    numbered, unnumbered, skipped = [], [], 0
    for row in data["data"]:
        full = row[col["full_name"]].strip()
        m = re.match(r"^(\d+)\s*(.*?)\s*(\((.*)\))?$", full)
        number, name, provisional = None, "", None
        if m and m.group(1):
            number = int(m.group(1))
            name = m.group(2) or ""
            provisional = m.group(4)
        else:
            m = re.match(r"^\((.*)\)$", full)
            provisional = m.group(1) if m else None
        try:
            e, a, i = float(row[col["e"]]), float(row[col["a"]]), float(row[col["i"]])
            node, w, ma = float(row[col["om"]]), float(row[col["w"]]), float(row[col["ma"]])
            epoch = float(row[col["epoch_mjd"]])
        except (TypeError, ValueError):
            skipped += 1
            continue
        if not (0 <= e < 1 and a > 0):
            skipped += 1
            continue
        if number is not None:
            packed = pack_number(number)
            readable = ("(%d)" % number).rjust(8) + " " + (name or provisional or "")
        else:
            packed = pack_provisional(provisional or "")
            readable = " " * 9 + (provisional or "")
        if not packed:
            skipped += 1
            continue
        h = row[col["H"]]
        g = row[col["G"]]
        h_text = "%5.2f" % float(h) if h is not None else "     "
        g_text = "%5.2f" % (float(g) if g is not None else 0.15)
        n = 0.9856076686014251 / a ** 1.5
        line = "%-7s %s %s %s %9.5f  %9.5f  %9.5f  %9.5f  %9.7f %11.8f %11.7f" % (
            packed, h_text, g_text, pack_epoch(epoch), ma, w, node, i, e, n, a)
        line = line.ljust(105) + "0 JPL SBDB" 
        line = line.ljust(166) + readable[:28].ljust(28)
        (numbered if number is not None else unnumbered).append((number or 0, line))
    numbered.sort()
    return [l for _, l in numbered] + [l for _, l in unnumbered], skipped


def kit_epoch_day():
    """The kit's epoch day number (epoch JD day + 0.5, TT): the multiple of 200 nearest the
    build date, SOURCE_DATE_EPOCH when set, else now."""
    stamp = os.environ.get("SOURCE_DATE_EPOCH")
    seconds = float(stamp) if stamp else time.time()
    jd = 2440587.5 + seconds / 86400.0
    return int(200 * round((jd - 0.5) / 200.0))


def shipped_epoch(path):
    """The packed epoch of the first element line of a built mpcorb.dat, or None."""
    try:
        with open(path, encoding="latin-1") as f:
            dashes = False
            for line in f:
                if dashes and len(line) > 25:
                    return line[20:25]
                dashes = dashes or line.startswith("-----")
    except OSError:
        pass
    return None


def shipped_window(path):
    """The 50-day window (start, end day numbers) of a built astnum, or None."""
    try:
        with open(path, encoding="latin-1") as f:
            fields = f.read().split()
        return int(fields[2]), int(fields[3])
    except (OSError, IndexError, ValueError):
        return None


def remove_stale_sets(tree, day):
    """Removes the element sets and zone files that the sets of epoch day number day do not
    hold (a 50-day window about an earlier epoch)."""
    folder = os.path.join(tree, "asteroid", "asteroid")
    wanted = set(range(day - 1000, day + 1000, 50))
    removed = 0
    for sub in os.listdir(folder) if os.path.isdir(folder) else []:
        for name in os.listdir(os.path.join(folder, sub)):
            stem, ext = os.path.splitext(name)
            if ext in (".ast", ".lim") and stem.isdigit() and int(stem) % 200 != 0 and int(stem) not in wanted:
                os.remove(os.path.join(folder, sub, name))
                removed += 1
    return removed


def asteroid_builder(tree):
    """The kit's asteroid builder, in the build's bin folder beside share/porla8."""
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(tree))), "bin", "porla_kit_asteroid_epoch")


def integrated_lines(lines, tree, day, builder):
    """The lines with their elements integrated to epoch day number day by the kit's builder,
    which also writes the shipped element sets, their zone files, astnames.dat and astnum."""
    ephemeris = os.path.join(os.path.abspath(tree), "jpl_eph", "jpl_eph.422")
    if not os.access(builder, os.X_OK):
        sys.exit("kit-smallbodies: missing the asteroid builder %s (build the project first)" % builder)
    if not os.path.exists(ephemeris):
        sys.exit("kit-smallbodies: missing %s (tools/kit-de405.py runs first)" % ephemeris)
    with tempfile.TemporaryDirectory() as scratch:
        source, result = os.path.join(scratch, "in.txt"), os.path.join(scratch, "out.txt")
        with open(source, "w", encoding="utf-8", newline="\n") as f:
            f.write("".join(l + "\n" for l in lines))
        run = subprocess.run([builder, ephemeris, str(day), source, result,
                              os.path.join(os.path.abspath(tree), "asteroid")], check=True,
                             stdout=subprocess.PIPE, text=True)
        print(run.stdout.strip())
        with open(result, encoding="utf-8") as f:
            out = f.read().split("\n")[:-1]
    if len(out) != len(lines):
        sys.exit("kit-smallbodies: the asteroid builder gave %d lines for %d" % (len(out), len(lines)))
    return out


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    scratch = path + ".new"
    with open(scratch, "wb") as f:
        f.write(data)
    os.replace(scratch, path)


def main():
    out = sys.argv[1]
    targets = [os.path.join(out, p) for p in
               ("asteroid/cometg.dat", "asteroid/cometlim.bin", "asteroid/mpcorb.dat", "comets.dat",
                "asteroid/astnames.dat", "asteroid/astnum")]
    if not all(os.path.exists(s) for s in SOURCES):
        print("kit-smallbodies: kstars-data is missing; no comets or asteroids")
        return
    day = kit_epoch_day()
    builder = asteroid_builder(out)
    if (kit_build.up_to_date(targets, SOURCES + [os.path.abspath(__file__), kit_charset.__file__, builder,
                                                 os.path.join(out, "jpl_eph", "jpl_eph.422")])
            and shipped_epoch(targets[2]) == pack_epoch(day + 0.5 - 2400000.5)
            and shipped_window(targets[5]) == (day - 1000, day + 1000)):
        return
    started = time.time()
    mpc = mpc_comets(SOURCES[2])
    lines, limits, from_mpc = comet_lines(SOURCES[0], mpc)
    text = kit_charset.program_text("%d\r\n" % len(lines) + "".join(l + "\r\n" for l in lines)).encode("latin-1")
    write(targets[0], text)
    write(targets[3], text)
    write(targets[1], struct.pack("<i", len(limits)) + b"".join(limits))
    asteroids, skipped = asteroid_lines(SOURCES[1])
    asteroids = integrated_lines(asteroids, out, day, builder)
    year, month, date = jd_to_date(day + 0.5)
    header = ("MPCORB-layout element file built from the JPL Small-Body Database elements of\r\n"
              "kstars-data (asteroids.dat), with G = 0.15 where none is given, integrated with\r\n"
              "the planets of JPL DE405 to osculate at %d %s %d (TT).\r\n\r\n"
              % (int(date), ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
                             "Dec")[month - 1], year) +
              "Des'n     H     G   Epoch     M        Peri.      Node       Incl.       e"
              "            n           a        Reference\r\n" + "-" * 160 + "\r\n")
    write(targets[2], kit_charset.program_text(header + "".join(l + "\r\n" for l in asteroids)).encode("latin-1"))
    stale = remove_stale_sets(out, day)
    print("kit-smallbodies: %d comet element lines (%d sets from the MPC), %d asteroids "
          "(%d without a packed designation or closed orbit), %d stale element sets removed; %.0f s"
          % (len(lines), from_mpc, len(asteroids), skipped, stale, time.time() - started))


if __name__ == "__main__":
    main()
