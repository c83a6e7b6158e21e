#!/usr/bin/env python3
"""Data kit: surface maps of the Sun, the Moon, the planets and the larger satellites.

Turns Stellarium's equirectangular textures (stellarium-data, textures/) into our map files
"vsop/planetNN.qwe" (NN the body number; map kind 0) with the Qt-based builder porla_kit_maps,
and writes "vsop/maps.txt", the credits and licence of each map as the package's copyright
file states them.

usage: kit-maps.py DATA_TREE    (the builder is looked up beside the data tree: ../../bin)
A map is rebuilt only when its texture or this builder is newer than the map file.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

TEXTURES = "/usr/share/stellarium/textures"
STELLARIUM_GPL = "Stellarium team, GPL-2+"
CELESTIA_GPL = "from Celestia, GPL-2+"
JPL_SEAL = "David Seal's maps.jpl.nasa.gov (NASA/JPL), as Stellarium's copyright file states"
# body number, texture file(s) in order of preference, grey map, credit and licence
MAPS = [
    (0, ["sun.png"], False, STELLARIUM_GPL),
    (1, ["mercury.png"], False, "NASA MESSENGER data, coloured by RVS (Stellarium)"),
    (2, ["venus.png"], False, "Bjorn Jonsson, modified by RVS; " + CELESTIA_GPL),
    (3, ["earthmap.png"], False, "NASA Earth Observatory (Reto Stockli, MODIS), public domain"),
    (4, ["mars.png"], False, JPL_SEAL),
    (5, ["jupiter.png"], False, "James Hastings-Trew from Cassini data, free to use"),
    (6, ["saturn.png"], False, "Bjorn Jonsson, publicly available, credit asked (globe and the ring"
     " profile of saturn_rings_radial.png)"),
    (7, ["uranus.png"], False, JPL_SEAL),
    (8, ["neptune.png"], False, JPL_SEAL),
    (9, ["pluto.png"], False, JPL_SEAL),
    (10, ["moon_4k.jpg", "moon.png"], True,
     "USGS Astrogeology and Clementine data via Celestia, public domain"),
    (11, ["io.png"], False, "John van Vliet from PDS data, modified by RVS, CC BY-SA"),
    (12, ["europa.png"], False, "John van Vliet from PDS data, modified by RVS, CC BY-SA"),
    (13, ["ganymede.png"], False, "USGS, modified by RVS, public domain"),
    (14, ["callisto.png"], False, "John van Vliet from PDS data, modified by RVS, CC BY-SA"),
    (15, ["mimas.png"], False, "NASA CICLOPS (Cassini), coloured by RVS, public domain"),
    (16, ["enceladus.png"], False, "NASA CICLOPS (Cassini), coloured by RVS, public domain"),
    (17, ["tethys.png"], False, "NASA CICLOPS (Cassini), coloured by RVS, public domain"),
    (18, ["dione.png"], False, "NASA CICLOPS (Cassini), coloured by RVS, public domain"),
    (19, ["rhea.png"], False, "NASA CICLOPS (Cassini), coloured by RVS, public domain"),
    (20, ["titan.png"], False, JPL_SEAL),
    (21, ["hyperion.png"], False, "John van Vliet from PDS data, modified by RVS, CC BY-SA"),
    (22, ["iapetus.png"], False, "Fridger Schrempp; " + CELESTIA_GPL),
    (23, ["ariel.png"], False, JPL_SEAL),
    (24, ["umbriel.png"], False, JPL_SEAL),
    (25, ["titania.png"], False, JPL_SEAL),
    (26, ["oberon.png"], False, JPL_SEAL),
    (27, ["miranda.png"], False, JPL_SEAL),
    (28, ["phobos.png"], False, JPL_SEAL),
    (29, ["deimos.png"], False, JPL_SEAL),
    (30, ["triton.png"], False, "probably David Seal, modified by Chris Laurel and Grant Hutchison; " + CELESTIA_GPL),
    (31, ["charon.png"], False, JPL_SEAL),
    (40, ["phoebe.png"], False, "Fridger Schrempp; " + CELESTIA_GPL),
    (47, ["amalthea.png"], False, "Phil Stooke, coloured by Wm. Robert Johnston; " + CELESTIA_GPL),
    (66, ["proteus.png"], False, "Phil Stooke; " + CELESTIA_GPL),
]


def fail(message):
    sys.exit("kit-maps: " + message)


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-maps.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    builder = os.path.join(os.path.dirname(os.path.dirname(tree)), "bin", "porla_kit_maps")
    if not os.path.exists(builder):
        fail(builder + " is missing (build the project first)")
    out_dir = os.path.join(tree, "vsop")
    os.makedirs(out_dir, exist_ok=True)
    credits = ["Surface maps (map kind 0), from Stellarium's textures (stellarium-data):", ""]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for body, names, grey, credit in MAPS:
        source = next((os.path.join(TEXTURES, n) for n in names if os.path.exists(os.path.join(TEXTURES, n))), None)
        if not source:
            continue
        target = os.path.join(out_dir, "planet%02d.qwe" % body)
        credits.append("planet%02d.qwe  %s: %s" % (body, os.path.basename(source), credit))
        if kit_build.up_to_date([target], [os.path.abspath(__file__), builder, source]):
            continue
        args = [builder, source, target] + (["grey"] if grey else [])
        if body == 6 and os.path.exists(os.path.join(TEXTURES, "saturn_rings_radial.png")):
            args.append("rings=" + os.path.join(TEXTURES, "saturn_rings_radial.png"))
        if subprocess.run(args, env=env).returncode != 0:
            fail("could not convert " + source)
    with open(os.path.join(out_dir, "maps.txt"), "w", encoding="latin-1") as f:
        f.write("\n".join(credits) + "\n")


if __name__ == "__main__":
    main()
