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
  drifting 55 degrees a year along its orbit.
- Nix and Hydra: the file gives their orbits in another form than the others: inclination in
  radians, node counted on the ecliptic of J2000, positions about the Pluto-Charon
  barycentre, and a period that is the two-body period of an osculating ellipse (25.26 and
  38.47 days, which puts them 90000 km off within ten years). Their place at the file's epoch
  is right (within 500 km of the satellite ephemerides); the builder keeps it and carries
  them on circular orbits in the plane of Pluto's equator (their orbits lie within 0.3 degree
  of Charon's) at their mean sidereal periods, 24.85463 and 38.20177 days (JPL Solar System
  Dynamics, "Planetary Satellite Mean Orbital Parameters", Pluto satellites after Brozovic
  et al. 2015). Measured about the barycentre, they are off by up to Pluto's own 2100 km
  about it, far within 2" at Pluto. The file's Kerberos and Styx are left out (the table has
  no body for them).
- Nereid (e = 0.75, out to 9.6 million km) turns under the Sun's pull, which no fixed
  ellipse follows: its osculating ellipse of the file holds for a year or so around its epoch
  (2008 Jun 1) only, and was 57000 km off in 2005 and 223000 km in 2015. The builder carries
  the file's osculating state from its epoch with the Sun's tidal pull (the Sun from
  kstars-data's VSOP87B series of Neptune) over 1900-2100 and writes Nereid's osculating
  ellipse every 120 days; the reader takes the line of the epoch nearest the time asked.
- Phobos and Deimos: JPL's published mean orbital elements of the Martian satellites (solution
  MAR080, epoch 1950 Jan 1.00 TT, referred to the local Laplace planes, with the precession
  periods of pericentre and node; JPL Solar System Dynamics, "Planetary Satellite Mean Orbital
  Parameters"); their mean motion is that of the mean longitude. Authored here and credited
  in credits.txt.

Layout (text, one orbit a line after '#' comment lines; degrees, days, km):
  number epoch_jd a e i node arg_pericentre mean_anomaly n pericentre_rate node_rate
  pole_ra pole_dec
number = the satellite's JPL number (mostly code % 1000 + code / 1000 x 100; 801 Triton); a number may have several
lines, each the orbit to use nearest its epoch; the orbit lies in the plane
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

INI = "/usr/share/stellarium/data/ssystem_major.ini"
PLANETS = {"Mars": 4, "Jupiter": 5, "Saturn": 6, "Uranus": 7, "Neptune": 8, "Pluto": 9}
LETTERS = {"M": 4, "J": 5, "S": 6, "U": 7, "N": 8, "P": 9}
# Orbits of the file that the satellite ephemerides refute (see above).
REFUTED = {"kerberos", "styx"}
# Mean sidereal periods (days) of the orbits the file gives about the Pluto-Charon barycentre.
CIRCUMBINARY_PERIODS = {"nix": 24.85463, "hydra": 38.20177}
NODE_FROM_ECLIPTIC = {"charon"}
OBLIQUITY_J2000 = 84381.406 / 3600.0
CREDIT_BEGIN = "== Planetary satellite orbits (vsop/nat_sats.dat) =="
CREDIT_END = "== end of planetary satellite orbits =="
CREDITS = """%s
Kepler orbits of 41 planetary satellites from Stellarium's data/ssystem_major.ini
(stellarium-data, GPL-2+); Nereid's carried over 1900-2100 under the Sun's pull, the Sun
from the VSOP87B series of kstars-data; Nix and Hydra from the file's places at its epoch,
carried at their mean sidereal periods (24.85463 and 38.20177 days) from JPL Solar System
Dynamics, "Planetary Satellite Mean Orbital Parameters" (Brozovic et al. 2015).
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


def circumbinary_orbit(name, s, sections):
    """The kit's row of Nix or Hydra: a circle in the plane of Pluto's equator through the
    file's place at its epoch, at the mean period (see above)."""
    pluto = sections["pluto"]
    pole_ra, pole_dec = float(pluto["rot_pole_ra"]), float(pluto["rot_pole_de"])
    number = 900 + roman(s["iau_moon_number"][1:])
    a, e = float(s["orbit_semimajoraxis"]), float(s["orbit_eccentricity"])
    inc = float(s["orbit_inclination"])  # radians here
    node = math.radians(float(s["orbit_ascendingnode"]))
    peri = math.radians(float(s["orbit_longofpericenter"]))
    mean_long = math.radians(float(s["orbit_meanlongitude"]))
    eps = math.radians(OBLIQUITY_J2000)
    ecliptic_axes = ((1.0, 0.0, 0.0), (0.0, math.cos(eps), math.sin(eps)),
                     (0.0, -math.sin(eps), math.cos(eps)))
    r, _ = elements_to_state(1.0, a, e, inc, node, peri - node, mean_long - peri,
                             ecliptic_axes)
    ax, ay, az = frame_axes(pole_ra, pole_dec)
    x, y, z = (sum(r[k] * axis[k] for k in range(3)) for axis in (ax, ay, az))
    radius = math.hypot(x, y)
    if abs(z) > 0.01 * radius:
        fail("%s: the place at the epoch is %.0f km off Pluto's equator" % (name, z))
    phase = math.degrees(math.atan2(y, x)) % 360.0
    return (number, float(s["orbit_epoch"]), radius, 0.0, 0.0, 0.0, 0.0, phase,
            360.0 / CIRCUMBINARY_PERIODS[name], 0.0, 0.0, pole_ra, pole_dec, name)


def ini_orbits(sections):
    rows = []
    for name, s in sorted(sections.items()):
        if s.get("type") != "moon" or "orbit_semimajoraxis" not in s or "coord_func" in s:
            continue
        if name in REFUTED:
            continue
        if name in CIRCUMBINARY_PERIODS:
            rows.append(circumbinary_orbit(name, s, sections))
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


# Carrying an osculating state forward under the Sun's tidal pull.
VSOP_DIR = "/usr/share/kstars"
GM_SUN = 1.32712440018e11 * 86400.0 ** 2  # km^3/day^2
AU_KM = 149597870.7
# Satellites carried forward: planet, the massive satellite whose barycentre with the planet
# they circle, the system's GM and that satellite's (km^3/s^2; Jacobson 2009, "The Orbits of
# the Neptunian Satellites and the Orientation of the Pole of Neptune", AJ 137).
INTEGRATED = {"nereid": ("neptune", "triton", 6836527.1, 1427.6)}
INTEGRATION_SPAN = (2415020.5, 2488069.5)  # 1900 Jan 0.5 to 2100 Jan 1.0
INTEGRATION_STEP = 120.0                   # days between the written ellipses


def read_vsop(planet):
    """VSOP87B series of kstars-data: per coordinate L, B, R a list of powers of terms."""
    series = {}
    for coord in "LBR":
        powers = []
        for k in range(6):
            path = os.path.join(VSOP_DIR, "%s.%s%d.vsop" % (planet, coord, k))
            if not os.path.exists(path):
                break
            powers.append([tuple(float(x) for x in line.split()[:3])
                           for line in open(path) if line.strip()])
        if not powers:
            fail("missing %s series of kstars-data" % planet)
        series[coord] = powers
    return series


def vsop_equatorial(series, jd):
    """Heliocentric J2000 equatorial rectangular position (km) from a VSOP87B series."""
    tau = (jd - 2451545.0) / 365250.0
    val = {}
    for coord, powers in series.items():
        val[coord] = sum(tau ** k * sum(a * math.cos(b + c * tau) for a, b, c in terms)
                         for k, terms in enumerate(powers))
    lon, lat, r = val["L"], val["B"], val["R"] * AU_KM
    x, y, z = r * math.cos(lat) * math.cos(lon), r * math.cos(lat) * math.sin(lon), r * math.sin(lat)
    eps = math.radians(OBLIQUITY_J2000)
    return (x, y * math.cos(eps) - z * math.sin(eps), y * math.sin(eps) + z * math.cos(eps))


class PlanetTrack:
    """The planet's heliocentric place, sampled every 20 days and interpolated linearly (the
    chord of Neptune's 0.12 degrees in that time is 2500 km inside its orbit, of 4.5 billion
    km: the tidal pull needs far less)."""

    def __init__(self, planet, start, stop):
        self.start, self.step = start - 40.0, 20.0
        series = read_vsop(planet)
        n = int((stop - start) / self.step) + 6
        self.points = [vsop_equatorial(series, self.start + k * self.step) for k in range(n)]

    def at(self, jd):
        f = (jd - self.start) / self.step
        k = min(max(int(f), 0), len(self.points) - 2)
        f -= k
        p, q = self.points[k], self.points[k + 1]
        return tuple(p[i] + f * (q[i] - p[i]) for i in range(3))


def frame_axes(pole_ra, pole_dec):
    """x to the plane's ascending node on the ICRF equator, z along the pole."""
    ra, dec = math.radians(pole_ra), math.radians(pole_dec)
    ax = (-math.sin(ra), math.cos(ra), 0.0)
    az = unit(pole_ra, pole_dec)
    return ax, cross(az, ax), az


def elements_to_state(gm, a, e, inc, node, w, m, axes):
    """Position (km) and velocity (km/day), ICRF, of an ellipse in the plane of axes."""
    big_e = m
    for _ in range(60):
        d = (big_e - e * math.sin(big_e) - m) / (1.0 - e * math.cos(big_e))
        big_e -= d
        if abs(d) < 1e-15:
            break
    n = math.sqrt(gm / a ** 3)
    c, s = math.cos(big_e), math.sin(big_e)
    b = a * math.sqrt(1.0 - e * e)
    p = (a * (c - e), b * s)
    v = (-a * n * s / (1.0 - e * c), b * n * c / (1.0 - e * c))
    cw, sw, ci, si = math.cos(w), math.sin(w), math.cos(inc), math.sin(inc)
    co, so = math.cos(node), math.sin(node)

    def to_icrf(q):
        xw, yw = q[0] * cw - q[1] * sw, q[0] * sw + q[1] * cw
        yi, zi = yw * ci, yw * si
        xf, yf = xw * co - yi * so, xw * so + yi * co
        return tuple(xf * axes[0][k] + yf * axes[1][k] + zi * axes[2][k] for k in range(3))
    return to_icrf(p), to_icrf(v)


def state_to_elements(gm, r, v, axes):
    """a (km), e, i, node, arg_pericentre, mean anomaly (radians) in the plane of axes."""
    r = tuple(sum(r[k] * ax[k] for k in range(3)) for ax in axes)
    v = tuple(sum(v[k] * ax[k] for k in range(3)) for ax in axes)
    rn = math.sqrt(sum(x * x for x in r))
    v2 = sum(x * x for x in v)
    h = cross(r, v)
    hn = math.sqrt(sum(x * x for x in h))
    a = 1.0 / (2.0 / rn - v2 / gm)
    rv = sum(x * y for x, y in zip(r, v))
    ev = tuple((v2 - gm / rn) * r[k] / gm - rv * v[k] / gm for k in range(3))
    e = math.sqrt(sum(x * x for x in ev))
    inc = math.acos(h[2] / hn)
    node = math.atan2(h[0], -h[1])
    nv = (math.cos(node), math.sin(node), 0.0)
    # The argument of pericentre and of latitude counted from the node in the orbit plane.
    hz = tuple(x / hn for x in h)
    w = math.atan2(sum(x * y for x, y in zip(cross(nv, ev), hz)),
                   sum(x * y for x, y in zip(nv, ev)))
    u = math.atan2(sum(x * y for x, y in zip(cross(nv, r), hz)),
                   sum(x * y for x, y in zip(nv, r)))
    f = u - w
    big_e = math.atan2(math.sqrt(1.0 - e * e) * math.sin(f), e + math.cos(f))
    return a, e, inc, node, w, big_e - e * math.sin(big_e)


def carry(gm, state, t0, t1, track):
    """The state from t0 to t1 (days) under the planet's point mass and the Sun's tidal pull;
    fourth-order Runge-Kutta with steps of 1/60 of the local orbital time scale."""
    def accel(t, r):
        rn2 = sum(x * x for x in r)
        k = -gm / (rn2 * math.sqrt(rn2))
        s = tuple(-x for x in track.at(t))  # the Sun from the planet
        d = tuple(s[i] - r[i] for i in range(3))
        dn, sn = math.sqrt(sum(x * x for x in d)), math.sqrt(sum(x * x for x in s))
        return tuple(k * r[i] + GM_SUN * (d[i] / dn ** 3 - s[i] / sn ** 3) for i in range(3))

    r, v = state
    t = t0
    sign = 1.0 if t1 >= t0 else -1.0
    while (t1 - t) * sign > 1e-9:
        rn = math.sqrt(sum(x * x for x in r))
        h = min(math.sqrt(rn ** 3 / gm) / 60.0, abs(t1 - t)) * sign
        k1v = accel(t, r)
        k1r = v
        r2 = tuple(r[i] + 0.5 * h * k1r[i] for i in range(3))
        v2 = tuple(v[i] + 0.5 * h * k1v[i] for i in range(3))
        k2v = accel(t + 0.5 * h, r2)
        k2r = v2
        r3 = tuple(r[i] + 0.5 * h * k2r[i] for i in range(3))
        v3 = tuple(v[i] + 0.5 * h * k2v[i] for i in range(3))
        k3v = accel(t + 0.5 * h, r3)
        k3r = v3
        r4 = tuple(r[i] + h * k3r[i] for i in range(3))
        v4 = tuple(v[i] + h * k3v[i] for i in range(3))
        k4v = accel(t + h, r4)
        k4r = v4
        r = tuple(r[i] + h / 6.0 * (k1r[i] + 2 * k2r[i] + 2 * k3r[i] + k4r[i]) for i in range(3))
        v = tuple(v[i] + h / 6.0 * (k1v[i] + 2 * k2v[i] + 2 * k3v[i] + k4v[i]) for i in range(3))
        t += h
    return r, v


def integrated_orbits(row, inner, gm_system, gm_inner, track):
    """Osculating ellipses every INTEGRATION_STEP days over INTEGRATION_SPAN from the
    osculating orbit row (its epoch's state), each with the row's J2 secular rates.

    The file's planet-centred state holds the planet's own swing around its barycentre with
    the inner massive satellite (Neptune's 74 km around Triton's barycentre at 0.9 m/s, which
    alone takes 0.34 day off Nereid's period of 360.1); the orbit is carried around that
    barycentre, and written so (the planet's swing stays out of the places, 74 km)."""
    (number, epoch, a, e, inc, node, w, m, m_rate, w_rate, node_rate, pole_ra, pole_dec,
     name) = row
    day = 86400.0 ** 2
    gm = gm_system * day
    axes = frame_axes(pole_ra, pole_dec)
    # The file's elements are two-body ellipses of the planet's GM for the small satellite and
    # of the planet's and the satellite's together for the massive one (their periods say so).
    start = elements_to_state(gm - gm_inner * day, a, e, math.radians(inc), math.radians(node),
                              math.radians(w), math.radians(m), axes)
    if inner[1] != epoch:
        fail("%s: the epochs of %s and %s differ" % (name, name, inner[-1]))
    inner_axes = frame_axes(inner[11], inner[12])
    inner_state = elements_to_state(gm, inner[2], inner[3], math.radians(inner[4]),
                                    math.radians(inner[5]), math.radians(inner[6]),
                                    math.radians(inner[7]), inner_axes)
    share = gm_inner / gm_system
    start = tuple(tuple(start[j][k] - share * inner_state[j][k] for k in range(3))
                  for j in range(2))
    first, last = INTEGRATION_SPAN
    k0 = math.ceil((first - epoch) / INTEGRATION_STEP)
    k1 = math.floor((last - epoch) / INTEGRATION_STEP)
    rows = {}
    for direction in (range(0, k0 - 1, -1), range(0, k1 + 1)):
        state, t = start, epoch
        for k in direction:
            tk = epoch + k * INTEGRATION_STEP
            state = carry(gm, state, t, tk, track)
            t = tk
            ak, ek, ik, ok, wk, mk = state_to_elements(gm, state[0], state[1], axes)
            rows[k] = (number, tk, ak, ek, math.degrees(ik), math.degrees(ok) % 360.0,
                       math.degrees(wk) % 360.0, math.degrees(mk) % 360.0,
                       math.degrees(math.sqrt(gm / ak ** 3)), w_rate, node_rate, pole_ra,
                       pole_dec, name)
    return [rows[k] for k in sorted(rows)]


def carried_forward(rows):
    """rows with each orbit of INTEGRATED replaced by its integrated ellipses."""
    out, tracks = [], {}
    by_name = {row[-1].lower(): row for row in rows}
    for row in rows:
        if row[-1].lower() not in INTEGRATED:
            out.append(row)
            continue
        planet, inner, gm_system, gm_inner = INTEGRATED[row[-1].lower()]
        if inner not in by_name:
            fail("%s: no orbit of %s in %s" % (row[-1], inner, INI))
        if planet not in tracks:
            tracks[planet] = PlanetTrack(planet, INTEGRATION_SPAN[0], INTEGRATION_SPAN[1])
        out.extend(integrated_orbits(row, by_name[inner], gm_system, gm_inner, tracks[planet]))
    return out


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-natural-satellites.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    out_path = os.path.join(tree, "vsop", "nat_sats.dat")
    if not os.path.exists(INI):
        fail("missing %s (install stellarium-data)" % INI)
    if kit_build.up_to_date([out_path, kit_build.credit_part(tree, "kit-natural-satellites")],
                            [INI, os.path.abspath(__file__)]):
        return
    rows = mars_orbits() + carried_forward(ini_orbits(read_ini(INI)))
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with open(out_path + ".tmp", "w", encoding="ascii") as out:
        out.write("# number epoch_jd a_km e i node arg_pericentre mean_anomaly n"
                  " pericentre_rate node_rate pole_ra pole_dec (degrees, days, km)\n")
        for r in rows:
            out.write("%d %.5f %.4f %.10f %.8f %.8f %.8f %.8f %.10f %.10e %.10e %.6f %.6f"
                      " %s\n" % r)
    os.replace(out_path + ".tmp", out_path)
    kit_build.write_credits(tree, "kit-natural-satellites", CREDITS)


if __name__ == "__main__":
    main()
