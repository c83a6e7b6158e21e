#!/usr/bin/env python3
"""The data-kit builders' shared steps (tools/kit_build.py) on a scratch tree: the freshness
rule on a table of output and source ages, and the credits file, which comes out the same
whichever order the builders write their parts in and however often one writes again.

Usage: kit_build_test.py   (exit 0 when every case holds, 1 otherwise)
"""

import itertools
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import kit_build  # noqa: E402

# (what the case is, output ages, source ages, fresh?): ages in seconds before now, None for a
# file that does not exist.
FRESHNESS = [
    ("outputs newer than every source", [10, 20], [30, 40], True),
    ("one output older than a source", [10, 50], [30, 40], False),
    ("an output missing", [10, None], [30], False),
    ("no outputs at all", [], [30], False),
    ("a missing source counts for nothing", [10], [30, None], True),
    ("a source as old as the oldest output", [10, 30], [30], False),
]

PARTS = {
    "kit-deepsky": "Deep-sky data\n\nfrom OpenNGC\n",
    "kit-natural-satellites": "== orbits ==\nKepler orbits\n== end of orbits ==\n",
    "kit-object-names": "# names: begin\nnames\n# names: end",  # no newline at its end
}
EXPECTED = ("Deep-sky data\n\nfrom OpenNGC\n\n== orbits ==\nKepler orbits\n== end of orbits ==\n"
            "\n# names: begin\nnames\n# names: end\n")


def freshness_problems():
    problems = []
    for name, outputs, sources, fresh in FRESHNESS:
        with tempfile.TemporaryDirectory() as root:
            def made(kind, ages):
                paths = []
                for i, age in enumerate(ages):
                    path = os.path.join(root, "%s%d" % (kind, i))
                    if age is not None:
                        open(path, "w").close()
                        when = 1_000_000_000 - age
                        os.utime(path, (when, when))
                    paths.append(path)
                return paths
            got = kit_build.up_to_date(made("out", outputs), made("src", sources))
            if got != fresh:
                problems.append("%s: up_to_date gave %s" % (name, got))
    return problems


def credits_problems():
    problems = []
    for order in itertools.permutations(PARTS):
        with tempfile.TemporaryDirectory() as tree:
            for builder in order + order[:1]:  # the first builder runs again at the end
                kit_build.write_credits(tree, builder, PARTS[builder])
            with open(os.path.join(tree, "credits.txt"), encoding="utf-8") as f:
                text = f.read()
            if text != EXPECTED:
                problems.append("builders in the order %s: credits.txt reads %r" % (order, text))
            if not all(os.path.exists(kit_build.credit_part(tree, b)) for b in PARTS):
                problems.append("builders in the order %s: a part is missing" % (order,))
    return problems


def main():
    problems = freshness_problems() + credits_problems()
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems) if problems else "ok")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
