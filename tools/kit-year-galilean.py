#!/usr/bin/env python3
"""Data kit: the Galilean satellite events "vsop/ejevent.dat" (transits, shadow transits,
eclipses and occultations of Io, Europa, Ganymede and Callisto from 2000 on, as many as the
list's layout holds), computed by tools/kit_galilean_events.cpp (porla_kit_galilean) from the
library's Galilean theory and the truncated planetary series "vsop/vsop.bin" that
tools/kit-vsop.py builds (build-data-kit runs this builder after it). The layout is described
in tools/kit_galilean_events.cpp.

usage: kit-year-galilean.py DATA_TREE     Nothing is done when the list is newer than the
series and the builder.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)


def fail(message):
    sys.exit("kit-year-galilean: " + message)


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-year-galilean.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    builder = os.path.join(os.path.dirname(os.path.dirname(tree)), "bin", "porla_kit_galilean")
    output = os.path.join(tree, "vsop", "ejevent.dat")
    sources = [os.path.abspath(__file__), builder, os.path.join(tree, "vsop", "vsop.bin")]
    if not os.path.exists(sources[2]):
        fail("missing %s (the series builders run first)" % sources[2])
    if kit_build.up_to_date([output], sources):
        return
    if not os.access(builder, os.X_OK):
        fail("missing the event builder %s (build the project first)" % builder)
    subprocess.run([builder, tree], check=True)


if __name__ == "__main__":
    main()
