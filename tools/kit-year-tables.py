#!/usr/bin/env python3
"""Data kit: the tables that follow the true Sun and Moon, "vsop/phases.dat" (the Moon's
quarter phases of lunations -55683 to 52947) and "text/chi_cal.dat" (the Chinese calendar of
the years 1645 to 2500), computed by tools/kit_lunar_tables.cpp (porla_kit_lunar) from the
kit's own theories: the full VSOP87D and ELP/MPP02 series that tools/kit-series.py builds
and the truncated block of tools/kit-vsop.py (build-data-kit runs this builder after both).

usage: kit-year-tables.py DATA_TREE     Nothing is done when the outputs are newer than the series
and the builder.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)


def fail(message):
    sys.exit("kit-year-tables: " + message)


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-year-tables.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    builder = os.path.join(os.path.dirname(os.path.dirname(tree)), "bin", "porla_kit_lunar")
    outputs = [os.path.join(tree, "vsop", "phases.dat"), os.path.join(tree, "text", "chi_cal.dat")]
    sources = [os.path.abspath(__file__), builder] + [
        os.path.join(tree, "vsop", name) for name in ("big_vsop.bin", "elp82.dat", "vsop.bin")]
    for path in sources[2:]:
        if not os.path.exists(path):
            fail("missing %s (the series builders run first)" % path)
    if kit_build.up_to_date(outputs, sources):
        return
    if not os.access(builder, os.X_OK):
        fail("missing the table builder %s (build the project first)" % builder)
    os.makedirs(os.path.join(tree, "text"), exist_ok=True)
    subprocess.run([builder, tree], check=True)


if __name__ == "__main__":
    main()
