#!/usr/bin/env python3
"""Data kit: the eclipse lists and the event tables, computed by tools/kit_eclipses.cpp
(porla_kit_eclipses) from the kit's own full theories, VSOP87D and ELP/MPP02, that
tools/kit-series.py builds (build-data-kit runs this builder after it):
- "vsop/luneclip.dat": the lunar eclipses of the years -2500 to 2100;
- "vsop/se.dat": the solar eclipses of the years 1900 to 2100;
- "event/events.dat" with "event/seasons.etb" (equinoxes and solstices) and
  "event/eclipses.etb" (the eclipses of the Sun and the Moon), 1900 to 2100.
The layouts are described in tools/kit_eclipses.cpp.

usage: kit-year-eclipses.py DATA_TREE     Nothing is done when the outputs are newer than the
series and the builder.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)


def fail(message):
    sys.exit("kit-year-eclipses: " + message)


def main():
    if len(sys.argv) != 2:
        fail("usage: kit-year-eclipses.py DATA_TREE")
    tree = os.path.abspath(sys.argv[1])
    builder = os.path.join(os.path.dirname(os.path.dirname(tree)), "bin", "porla_kit_eclipses")
    outputs = [os.path.join(tree, "vsop", "luneclip.dat"), os.path.join(tree, "vsop", "se.dat"),
               os.path.join(tree, "event", "events.dat"), os.path.join(tree, "event", "seasons.etb"),
               os.path.join(tree, "event", "eclipses.etb")]
    sources = [os.path.abspath(__file__), builder] + [
        os.path.join(tree, "vsop", name) for name in ("big_vsop.bin", "elp82.dat")]
    for path in sources[2:]:
        if not os.path.exists(path):
            fail("missing %s (the series builders run first)" % path)
    if kit_build.up_to_date(outputs, sources):
        return
    if not os.access(builder, os.X_OK):
        fail("missing the eclipse builder %s (build the project first)" % builder)
    subprocess.run([builder, tree], check=True)


if __name__ == "__main__":
    main()
