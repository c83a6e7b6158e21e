#!/usr/bin/env python3
"""Data kit: the orbits of the planetary satellites that no theory of the library covers,
"vsop/nat_sats.dat", read by ephemkit/natural_satellites.cpp.

Sources:
- Stellarium's data/ssystem_major.ini (stellarium-data): the planet-centred Kepler orbits of
  the moons whose coord_func is the default (epoch, period in days, semi-major axis in km,
  eccentricity, inclination, node, longitude of pericentre, mean longitude, degrees). Their
  reference plane, found by comparing them with the JPL satellite ephemerides of the Swiss
  Ephemeris (swe-sat-data) at their epoch: the equator of the parent planet given by the
  parent's pole in the same file (rot_pole_ra, rot_pole_de, ICRF degrees), the node counted
  along that equator from its ascending node on the ICRF equator (Triton, Nereid and Proteus
  agree within 0.3 km at the epoch). The one orbit of epoch J2000, Charon's, counts its node
  from the ascending node of Pluto's equator on the ecliptic of J2000 instead (170 km at the
  epoch); the builder moves it to the common origin. The file's elements are osculating (its
  periods are the two-body periods of its semi-major axes); the builder adds the secular
  motions that the planet's oblateness J2 gives node, pericentre and mean anomaly to first
  order (Brouwer), which keeps Proteus within 0.4 Neptune radii over four years instead of
  drifting 55 degrees a year along its orbit. The file's orbits of Pluto's small moons
  agree with no plane tried (90000 km off) and are left out.
- Phobos and Deimos: JPL's published mean orbital elements of the Martian satellites (solution
  MAR080, epoch 1950 Jan 1.00 TT, referred to the local Laplace planes, with the precession
  periods of pericentre and node; JPL Solar System Dynamics, "Planetary Satellite Mean Orbital
  Parameters"); their mean motion is that of the mean longitude. Authored here and credited
  in credits.txt.

Layout (text, one orbit a line after '#' comment lines; degrees, days, km):
  number epoch_jd a e i node arg_pericentre mean_anomaly n pericentre_rate node_rate
  pole_ra pole_dec
number = satellite code % 1000 + code / 1000 x 100 (801 Triton); the orbit lies in the plane
whose pole is (pole_ra, pole_dec) in the ICRF, the node counted from that plane's ascending
node on the ICRF equator; at time t (TDB JD), with dt = t - epoch_jd, the mean anomaly is
mean_anomaly + n dt, the argument of pericentre arg_pericentre + pericentre_rate dt and the
node node + node_rate dt.

usage: kit-natural-satellites.py DATA_TREE    Nothing is done when the outputs are newer than
the ini file and this builder.
"""
import math
import os
import re
import sys

INI = "/usr/share/stellarium/data/ssystem_major.ini"
PLANETS = {"Mars": 4, "Jupiter": 5, "Saturn": 6, "Uranus": 7, "Neptune": 8, "Pluto": 9}
LETTERS = {"M": 4, "J": 5, "S": 6, "U": 7, "N": 8, "P": 9}
# Orbits of the file that the satellite ephemerides refute (see above).
REFUTED = {"nix", "hydra", "kerberos", "styx"}
NODE_FROM_ECLIPTIC = {"charon"}
OBLIQUITY_J2000 = 84381.406 / 3600.0
CREDIT_BEGIN = "== Planetary satellite orbits (vsop/nat_sats.dat) =="
CREDIT_END = "== end of planetary satellite orbits =="
CREDITS = """%s
Kepler orbits of 39 planetary satellites from Stellarium's data/ssystem_major.ini
(stellarium-data, GPL-2+).
Phobos and Deimos: mean orbital elements of solution MAR080 (epoch 1950 Jan 1.00 TT, local
Laplace planes) from JPL Solar System Dynamics, "Planetary Satellite Mean Orbital
Parameters" (R. A. Jacobson).
%s
""" % (CREDIT_BEGIN, CREDIT_END)

# JPL mean elements, MAR080: a e w M i node n Pw(yr) Pnode(yr) pole RA Dec; epoch 1950.0 TT.
MARS_EPOCH = 2433282.5
MARS_MOONS = [
    (401, 9376.0, 0.0151, 150.057, 91.059, 1.075, 207.784, 1128.8447569, 1.1316, 2.2617,
     317.671, 52.893),
    (402, 23458.0, 0.0002, 260.729, 325.329, 1.788, 24.525, 285.1618790, 27.3703, 54.5367,
     316.657, 53.529),
]
ROMAN = {"I": 1, "V": 5, "X": 10, "L": 50}
# Zonal harmonic J2 and its reference radius (km) of each parent: Jupiter from Juno (Iess et
# al. 2018), Saturn from Jacobson et al. 2006, Uranus from Jacobson 2014, Neptune from
# Jacobson 2009; Pluto taken as a sphere.
OBLATENESS = {"Jupiter": (14696.5e-6, 71492.0), "Saturn": (16290.7e-6, 60330.0),
              "Uranus": (3510.7e-6, 25559.0), "Neptune": (3408.4e-6, 25225.0),
              "Pluto": (0.0, 1188.0)}


def fail(message):
    sys.exit("kit-natural-satellites: " + message)


def roman(text):
    total = 0
    for i, c in enumerate(text):
        v = ROMAN[c]
        total += -v if i + 1 < len(text) and ROMAN[text[i + 1]] > v else v
    return total


def read_ini(path):
    sections, cur = {}, None
    for line in open(path, encoding="utf-8"):
        line = line.split("#")[0].strip()
        m = re.match(r"\[(.*)\]$", line)
        if m:
            cur = sections.setdefault(m.group(1), {})
        elif cur is not None and "=" in line:
            k, v = line.split("=", 1)
            cur[k.strip().lower()] = v.strip()  # the loader reads keys in any case
    return sections


def unit(ra, dec):
    ra, dec = math.radians(ra), math.radians(dec)
    return (math.cos(dec) * math.cos(ra), math.cos(dec) * math.sin(ra), math.sin(dec))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def node_origin_shift(pole_ra, pole_dec):
    """Degrees along the equator of the pole from its ascending node on the ICRF equator to
    its ascending node on the ecliptic of J2000 (both nodes as seen from the pole)."""
    z = unit(pole_ra, pole_dec)
    eps = math.radians(OBLIQUITY_J2000)
    ecliptic_pole = (0.0, -math.sin(eps), math.cos(eps))
    a = cross((0.0, 0.0, 1.0), z)
    b = cross(ecliptic_pole, z)
    return math.degrees(math.atan2(sum(x * y for x, y in zip(cross(a, b), z)),
                                   sum(x * y for x, y in zip(a, b))))


def ini_orbits(sections):
    rows = []
    for name, s in sorted(sections.items()):
        if s.get("type") != "moon" or "orbit_semimajoraxis" not in s or "coord_func" in s:
            continue
        if name in REFUTED:
            continue
        tag = s.get("iau_moon_number", "")
        m = re.match(r"([MJSUNP])([IVXL]+)$", tag)
        parent = sections.get(s.get("parent", "").lower(), {})
        if not m or LETTERS[m.group(1)] != PLANETS.get(s.get("parent")):
            fail("%s: no satellite number (%r)" % (name, tag))
        number = LETTERS[m.group(1)] * 100 + roman(m.group(2))
        pole_ra, pole_dec = float(parent["rot_pole_ra"]), float(parent["rot_pole_de"])
        node = float(s["orbit_ascendingnode"])
        peri = float(s["orbit_longofpericenter"])
        mean_long = float(s["orbit_meanlongitude"])
        shift = node_origin_shift(pole_ra, pole_dec) if name in NODE_FROM_ECLIPTIC else 0.0
        a, e, inc = (float(s["orbit_semimajoraxis"]), float(s["orbit_eccentricity"]),
                     float(s["orbit_inclination"]))
        n0 = 360.0 / float(s["orbit_period"])  # negative for the orbits given clockwise
        j2, radius = OBLATENESS[s["parent"]]
        k = j2 * (radius / (a * (1.0 - e * e))) ** 2
        c = math.cos(math.radians(inc))
        node_rate = -1.5 * n0 * k * c
        w_rate = 0.75 * n0 * k * (5.0 * c * c - 1.0)
        m_rate = n0 * (1.0 + 0.75 * k * math.sqrt(1.0 - e * e) * (3.0 * c * c - 1.0))
        rows.append((number, float(s["orbit_epoch"]), a, e, inc,
                     (node + shift) % 360.0, (peri - node) % 360.0, (mean_long - peri) % 360.0,
                     m_rate, w_rate, node_rate, pole_ra, pole_dec, name))
    return rows


def mars_orbits():
    rows = []
    for (number, a, e, w, M, i, node, n, pw, pnode, ra, dec) in MARS_MOONS:
        year = 365.25
        # n is the rate of the mean longitude: the mean anomaly moves by n less the motions
        # of the pericentre and the node.
        w_rate, node_rate = 360.0 / (pw * year), -360.0 / (pnode * year)
        rows.append((number, MARS_EPOCH, a, e, i, node, w, M, n - w_rate - node_rate, w_rate,
                     node_rate, ra, dec,
                     "Phobos" if number == 401 else "Deimos"))
    return rows


def write_credits(tree):
    path = os.path.join(tree, "credits.txt")
    text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
    if CREDIT_BEGIN in text:
        head, rest = text.split(CREDIT_BEGIN, 1)
        text = head + rest.split(CREDIT_END, 1)[1].lstrip("\n")
    if text and not text.endswith("\n"):
        text += "\n"
    with open(path + ".tmp", "w", encoding="utf-8") as out:
        out.write(text + ("\n" if text else "") + CREDITS)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-natural-satellites.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    out_path = os.path.join(tree, "vsop", "nat_sats.dat")
    credits = os.path.join(tree, "credits.txt")
    if not os.path.exists(INI):
        fail("missing %s (install stellarium-data)" % INI)
    try:
        newest = max(os.path.getmtime(p) for p in (INI, os.path.abspath(__file__)))
        if os.path.getmtime(out_path) > newest and CREDIT_BEGIN in open(credits).read():
            return
    except OSError:
        pass
    rows = mars_orbits() + ini_orbits(read_ini(INI))
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with open(out_path + ".tmp", "w", encoding="ascii") as out:
        out.write("# number epoch_jd a_km e i node arg_pericentre mean_anomaly n"
                  " pericentre_rate node_rate pole_ra pole_dec (degrees, days, km)\n")
        for r in rows:
            out.write("%d %.5f %.4f %.10f %.8f %.8f %.8f %.8f %.10f %.10e %.10e %.6f %.6f"
                      " %s\n" % r)
    os.replace(out_path + ".tmp", out_path)
    write_credits(tree)


if __name__ == "__main__":
    main()
