#!/usr/bin/env python3
"""Data kit: the sampled satellite tables "jsats/<code>.b32" of the 25 planetary satellites
that swe-sat-data's JPL ephemerides cover (Phobos, Deimos, the Galilean satellites, Saturn's
eight major ones, Uranus's five, Triton, Nereid, Proteus, Charon, Nix and Hydra), each over
its file's span (1800-2200 for most, 1900-2050 or 1850-2050 for a few), written by
tools/kit_satellite_tables.cpp (porla_kit_satellite_tables, which reads the files through
libswe; the layout is described there). Kerberos and Styx, which the files also hold, have
no place in the body table.

usage: kit-satellite-tables.py DATA_TREE     Nothing is done when the tables are newer than
the ephemeris files and the builder.
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

EPHEMERIS = "/usr/share/libswe/ephe"
# body-table code: the Swiss Ephemeris file of the satellite
SATELLITES = {4001: 9401, 4002: 9402, 5001: 9501, 5002: 9502, 5003: 9503, 5004: 9504,
              6001: 9601, 6002: 9602, 6003: 9603, 6004: 9604, 6005: 9605, 6006: 9606,
              6007: 9607, 6008: 9608, 7001: 9701, 7002: 9702, 7003: 9703, 7004: 9704,
              7005: 9705, 8001: 9801, 8002: 9802, 8008: 9808, 9001: 9901, 9002: 9902,
              9003: 9903}
CENTRES = (9599, 9699, 9799, 9899, 9999)
CREDIT_BEGIN = "== Sampled planetary satellite tables (jsats/) =="
CREDIT_END = "== end of sampled planetary satellite tables =="
CREDITS = CREDIT_BEGIN + """
Places of 25 planetary satellites (Phobos, Deimos, the Galilean satellites, Mimas to
Iapetus, Ariel to Miranda, Triton, Nereid, Proteus, Charon, Nix and Hydra) sampled from the
satellite ephemerides of the Jet Propulsion Laboratory (NASA JPL Solar System Dynamics,
https://ssd.jpl.nasa.gov; public domain) as the Swiss Ephemeris of Astrodienst AG ships them
(Debian package swe-sat-data, CC0-1.0), read through the Swiss Ephemeris library (libswe)
when the kit is built.
""" + CREDIT_END + "\n"


def fail(message):
    sys.exit("kit-satellite-tables: " + message)


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-satellite-tables.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    builder = os.path.join(os.path.dirname(os.path.dirname(tree)), "bin", "porla_kit_satellite_tables")
    files = [os.path.join(EPHEMERIS, "sat", "sepm%d.se1" % n)
             for n in list(SATELLITES.values()) + list(CENTRES)]
    missing = [f for f in files if not os.path.exists(f)]
    if missing:
        fail("missing %s (install swe-sat-data)" % ", ".join(missing))
    if not os.access(builder, os.X_OK):
        fail("missing the table builder %s (build the project with libswe-dev)" % builder)
    outputs = [os.path.join(tree, "jsats", "%d.b32" % code) for code in SATELLITES]
    if kit_build.up_to_date(outputs, files + [builder, os.path.abspath(__file__)]):
        # The tables are fresh; a tree made before the credits parts lacks only the part.
        if not os.path.exists(kit_build.credit_part(tree, "kit-satellite-tables")):
            kit_build.write_credits(tree, "kit-satellite-tables", CREDITS)
        return
    os.makedirs(os.path.join(tree, "jsats"), exist_ok=True)

    def run(code):
        return subprocess.run([builder, tree, EPHEMERIS, str(code)], capture_output=True, text=True)

    # The library reads one satellite at a time: the tables are built side by side.
    with ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 1)) as pool:
        results = list(pool.map(run, sorted(SATELLITES)))
    failed = [r for r in results if r.returncode != 0]
    for r in results:
        sys.stdout.write(r.stdout + r.stderr)
    if failed:
        fail("".join(r.stderr for r in failed).strip())
    kit_build.write_credits(tree, "kit-satellite-tables", CREDITS)
    size = sum(os.path.getsize(p) for p in outputs)
    print("kit-satellite-tables: %d tables, %.1f MB" % (len(outputs), size / 1e6))


if __name__ == "__main__":
    main()
