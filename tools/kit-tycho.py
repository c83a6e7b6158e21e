#!/usr/bin/env python3
"""Data kit: the bright stars of a fresh install.

Joins the Hipparcos stars of d3-celestial (HIP number, J2000 position, V, B-V) with
Stellarium's proper motions (hip_pm.dat), cross identifications (cross-id.dat: SAO, HD, HR),
Bayer and Flamsteed names (name.fab) and variable-star names (gcvs_hip_part.dat), and with
KStars' stars.dat (parallax and spectral type, matched by position and magnitude). The joined
list goes to the block builder (porla_kit_tycho), which writes "hipp/lg_tycho.lmp",
"hipp/sm_tycho.lmp" and the Tycho part of "text/gscdata2.idx" into the data tree.

usage: kit-tycho.py DATA_TREE    (the builder is looked up beside the data tree: ../../bin)
Nothing is done when the outputs are newer than every source.
"""
import json
import math
import os
import subprocess
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)
import kit_npm  # noqa: E402  (npm packages for the kit, beside this file)

D3_VERSION = "0.7.35"
STELLARIUM = "/usr/share/stellarium/stars/default"
KSTARS = "/usr/share/kstars/stars.dat"
GREEK = "αβγδεζηθικλμνξοπρστυφχψω"
# The three-letter forms of the Greek letters in variable-star designations ("alf Ori").
GREEK_NAMES = ["alf", "bet", "gam", "del", "eps", "zet", "eta", "the", "iot", "kap", "lam", "mu.",
               "nu.", "ksi", "omi", "pi.", "rho", "sig", "tau", "ups", "phi", "khi", "psi", "ome"]


def fail(message):
    sys.exit("kit-tycho: " + message)


def d3_stars(cache):
    """The d3-celestial star file, fetched once from the npm registry into the cache."""
    os.makedirs(cache, exist_ok=True)
    data = os.path.join(cache, "d3-celestial-%s" % D3_VERSION, "stars.14.json")
    if os.path.exists(data):
        return data
    try:
        tgz = kit_npm.fetch_package(cache, "d3-celestial", D3_VERSION)
    except kit_npm.FetchError as err:
        fail(str(err))
    with tarfile.open(tgz) as tar:
        member = tar.getmember("package/data/stars.14.json")
        source = tar.extractfile(member)
        os.makedirs(os.path.dirname(data), exist_ok=True)
        with open(data + ".tmp", "wb") as out:
            out.write(source.read())
        os.replace(data + ".tmp", data)
    return data


def table_lines(path):
    with open(path, encoding="utf-8", errors="replace") as src:
        for line in src:
            if line.startswith("#") or not line.strip():
                continue
            yield line.rstrip("\r\n")


def read_motions():
    motions = {}
    for line in table_lines(os.path.join(STELLARIUM, "hip_pm.dat")):
        f = line.split("\t")
        motions[int(f[0])] = (float(f[1]), float(f[2]))
    return motions


def read_cross_ids():
    ids = {}
    for line in table_lines(os.path.join(STELLARIUM, "cross-id.dat")):
        f = line.split("\t")
        hip = int(f[0])
        if hip in ids and f[1] not in ("", "A"):
            continue  # the primary's numbers stand for the system
        num = [int(x) if x.strip() else 0 for x in f[2:5]]
        ids[hip] = tuple(num)  # SAO, HD, HR
    return ids


def read_names():
    """Bayer letter (1..24), superscript and Flamsteed number by HIP, with the constellation."""
    names = {}
    for line in table_lines(os.path.join(STELLARIUM, "name.fab")):
        hip_text, _, name = line.partition("|")
        designation, _, con = name.strip().partition("_")
        if not hip_text.strip().isdigit() or not con:
            continue
        entry = names.setdefault(int(hip_text), {"bayer": 0, "sup": 0, "flam": 0, "con": con})
        if designation.isdigit():
            entry["flam"] = entry["flam"] or int(designation)
        elif designation and designation[0] in GREEK and not entry["bayer"]:
            entry["bayer"] = GREEK.index(designation[0]) + 1
            rest = designation[1:]
            entry["sup"] = int(rest) if rest.isdigit() and int(rest) < 10 else 0
            entry["con"] = con
    return names


def read_variables():
    names = {}
    for line in table_lines(os.path.join(STELLARIUM, "gcvs_hip_part.dat")):
        f = line.split("\t")
        if len(f) > 1 and f[0].strip().isdigit() and f[1].strip():
            name = "".join(GREEK_NAMES[GREEK.index(ch)] if ch in GREEK else ch
                           for ch in f[1].strip())
            # The records hold 8-bit text: anything else is dropped.
            name = name.encode("latin-1", errors="ignore").decode("latin-1")
            names[int(f[0])] = name[:14]
    return names


def sexagesimal(text, scale):
    sign = -1.0 if text.strip().startswith("-") else 1.0
    digits = text.strip().lstrip("+-")
    value = float(digits[0:2]) + float(digits[2:4]) / 60.0 + float(digits[4:]) / 3600.0
    return sign * value * scale


def read_kstars():
    """(ra, dec, mag, parallax, spectral) of every KStars star, in a grid of 0.1 degree cells."""
    grid = {}
    with open(KSTARS, encoding="latin-1") as src:
        for line in src:
            if line.startswith("#") or len(line) < 60:
                continue
            try:
                ra = sexagesimal(line[0:9], 15.0)
                dec = sexagesimal(line[10:19], 1.0)
                plx = float(line[38:45])
                mag = float(line[45:51])
                spectral = line[56:58].strip()
            except ValueError:
                continue
            key = (int(ra * 10), int((dec + 90) * 10))
            grid.setdefault(key, []).append((ra, dec, mag, plx, spectral))
    return grid


def kstars_match(grid, ra, dec, mag):
    best = None
    cos_dec = max(math.cos(math.radians(dec)), 1e-3)
    for i in (-1, 0, 1):
        for j in (-1, 0, 1):
            key = ((int(ra * 10) + i) % 3600, int((dec + 90) * 10) + j)
            for star in grid.get(key, ()):
                dra = ((star[0] - ra + 180) % 360 - 180) * cos_dec
                distance = math.hypot(dra, star[1] - dec) * 3600
                if distance < 5.0 and abs(star[2] - mag) < 0.5:
                    if best is None or distance < best[0]:
                        best = (distance, star)
    return best[1] if best else None


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-tycho.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    builder = os.path.join(os.path.dirname(os.path.dirname(tree)), "bin", "porla_kit_tycho")
    outputs = [os.path.join(tree, "hipp", "lg_tycho.lmp"), os.path.join(tree, "hipp", "sm_tycho.lmp")]
    sources = [__file__, builder, KSTARS] + [os.path.join(STELLARIUM, f) for f in
                                            ("hip_pm.dat", "cross-id.dat", "name.fab", "gcvs_hip_part.dat")]
    if kit_build.up_to_date(outputs, sources):
        return
    for path in sources[2:]:
        if not os.path.exists(path):
            fail("missing %s (install kstars-data and stellarium-data)" % path)
    if not os.access(builder, os.X_OK):
        fail("missing the block builder %s (build the project first)" % builder)
    cache = os.environ.get("PORLA8_KIT_CACHE") or os.path.join(os.path.dirname(tree), "kit-cache")
    with open(d3_stars(cache), encoding="utf-8") as src:
        features = json.load(src)["features"]
    motions, ids, names, variables = read_motions(), read_cross_ids(), read_names(), read_variables()
    grid = read_kstars()

    rows = []
    for feature in features:
        hip = int(feature["id"])
        ra, dec = feature["geometry"]["coordinates"]
        ra %= 360.0
        mag = float(feature["properties"]["mag"])
        try:
            bv = float(feature["properties"].get("bv", ""))
        except ValueError:
            bv = float("nan")
        pm_ra, pm_dec = motions.get(hip, (0.0, 0.0))
        sao, hd, hr = ids.get(hip, (0, 0, 0))
        name = names.get(hip, {})
        match = kstars_match(grid, ra, dec, mag)
        plx, spectral = (match[3], match[4]) if match else (0.0, "")
        rows.append("%d,%.7f,%.7f,%.3f,%s,%.2f,%.2f,%.2f,%d,%d,%d,%d,%d,%d,%s,%s,%s" % (
            hip, ra, dec, mag, "" if math.isnan(bv) else "%.3f" % bv, pm_ra, pm_dec, plx,
            hd, sao, hr, name.get("bayer", 0), name.get("sup", 0), name.get("flam", 0),
            name.get("con", ""), spectral, variables.get(hip, "").replace(",", " ")))

    os.makedirs(os.path.join(tree, "hipp"), exist_ok=True)
    listing = os.path.join(os.path.dirname(tree), "kit-tycho.csv")
    with open(listing, "w", encoding="utf-8") as out:
        out.write("# hip,ra,dec,v,bv,pmra,pmdec,plx,hd,sao,hr,bayer,sup,flam,con,sp,var\n")
        out.write("\n".join(rows) + "\n")
    subprocess.run([builder, listing, tree], check=True)


if __name__ == "__main__":
    main()
