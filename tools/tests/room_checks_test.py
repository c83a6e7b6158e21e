#!/usr/bin/env python3
"""The include and link checks on a small scratch tree: a clean tree whose calls run down the
room order at every step (both checks pass it), then one deliberate offence at a time, each
held to the verdict it must get from each check: passes, or fails with every offence line
naming the expected fault. The link check reads objects that this test compiles itself with
debug information and no optimisation, so that inline functions stay in the objects.

Usage: room_checks_test.py CXX   (exit 0 when every row gets its verdicts, 1 otherwise)
"""

import json
import os
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)
import room_order  # noqa: E402


def h(*declarations):
    return "#pragma once\n" + "".join(d + "\n" for d in declarations)


# A tree whose calls run down the order: drive -> info -> layers -> catalogs -> solar ->
# engine/core -> platform, drive -> telescope -> engine/core; an inline function of solar/
# used by catalogs/, and a test of catalogs/ that reads the legend of layers/ (an entry point).
CLEAN = {
    "drive/redraw.h": h("int redraw(int);"),
    "drive/redraw.cpp": '#include "drive/redraw.h"\n#include "info/info_text.h"\n'
                        '#include "telescope/scope.h"\n'
                        "int redraw(int x) { return info_text(x) + scope_read(x); }\n",
    "info/info_text.h": h("int info_text(int);"),
    "info/info_text.cpp": '#include "info/info_text.h"\n#include "layers/grid.h"\n'
                          "int info_text(int x) { return grid_step(x) + 1; }\n",
    "layers/grid.h": h("int grid_step(int);"),
    "layers/grid.cpp": '#include "layers/grid.h"\n#include "catalogs/stars.h"\n'
                       "int grid_step(int x) { return star_count(x) * 2; }\n",
    "layers/legend.h": h("int legend_text(int);"),
    "layers/legend.cpp": '#include "layers/legend.h"\nint legend_text(int x) { return x; }\n',
    "catalogs/stars.h": h("int star_count(int);"),
    "catalogs/stars.cpp": '#include "catalogs/stars.h"\n#include "solar/bodies.h"\n'
                          "int star_count(int x) { return body_count(x) + body_step(x); }\n",
    "catalogs/tests/stars_test.cpp": '#include "catalogs/stars.h"\n#include "layers/legend.h"\n'
                                     "int main() { return star_count(1) - legend_text(1); }\n",
    "solar/bodies.h": h("int body_count(int);", "inline int body_step(int x) { return x + 3; }"),
    "solar/bodies.cpp": '#include "solar/bodies.h"\n#include "engine/core/memory.h"\n'
                        "int body_count(int x) { return take_memory(x); }\n",
    "telescope/scope.h": h("int scope_read(int);"),
    "telescope/scope.cpp": '#include "telescope/scope.h"\n#include "engine/core/memory.h"\n'
                           "int scope_read(int x) { return take_memory(x) - 1; }\n",
    "engine/core/memory.h": h("int take_memory(int);"),
    "engine/core/memory.cpp": '#include "engine/core/memory.h"\n#include "platform/paths.h"\n'
                              "int take_memory(int x) { return path_length(x); }\n",
    "platform/paths.h": h("int path_length(int);"),
    "platform/paths.cpp": '#include "platform/paths.h"\nint path_length(int x) { return x; }\n',
}


def documents(order):
    """README.md and docs/architecture.md listing the folders in the given order."""
    readme = "# tree\n\n## Where things live\n\n" + "".join(
        f"- `{folder}/`: a folder.\n" for folder in order) + "\n## Next\n"
    page = "# tree\n\n## Folders\n\n| folder | what |\n|---|---|\n" + "".join(
        f"| {folder}/ | a folder |\n" for folder in order) + "\n## Next\n"
    return {"README.md": readme, "docs/architecture.md": page}


IN_ORDER = list(room_order.FOLDERS)
SWAPPED = IN_ORDER[:]
i, j = SWAPPED.index("info"), SWAPPED.index("layers")
SWAPPED[i], SWAPPED[j] = SWAPPED[j], SWAPPED[i]

# (what the row does, files changed from the clean tree, include check's verdict, link check's
# verdict); a verdict is None (the check passes) or the text every offence line must hold.
ROWS = [
    ("clean tree", {}, None, None),
    ("upward angle-bracket include",
     {"engine/core/memory.cpp": '#include <drive/redraw.h>\n#include "engine/core/memory.h"\n'
                                "int take_memory(int x) { return x; }\n"},
     "engine/core/memory.cpp: includes drive/redraw.h: engine/core/ may not include drive/",
     None),
    ("catalogs -> info include",
     {"catalogs/stars.cpp": '#include "catalogs/stars.h"\n#include "info/info_text.h"\n'
                            "int star_count(int x) { return x; }\n"},
     "catalogs/stars.cpp: includes info/info_text.h: catalogs/ may not include info/",
     None),
    ("catalogs -> info call through a declaration written by hand",
     {"catalogs/stars.cpp": '#include "catalogs/stars.h"\nint info_text(int);\n'
                            "int star_count(int x) { return x > 9 ? info_text(x - 9) : x; }\n"},
     None,
     "catalogs/stars.cpp: calls info_text(int) of info/info_text.cpp: catalogs/ may not call "
     "info/"),
    ("Qt include in engine/",
     {"engine/draw/surface.cpp": "#if __has_include(<QImage>)\n#include <QImage>\n#endif\n"
                                 "int surface_width() { return 1; }\n"},
     "engine/draw/surface.cpp: includes <QImage>: only platform/", None),
    ("solar -> telescope call",
     {"solar/bodies.cpp": '#include "solar/bodies.h"\n#include "telescope/scope.h"\n'
                          "int body_count(int x) { return scope_read(x); }\n"},
     "solar/bodies.cpp: includes telescope/scope.h: solar/ may not include telescope/: they "
     "stand apart",
     "solar/bodies.cpp: calls scope_read(int) of telescope/scope.cpp: solar/ may not call "
     "telescope/: they stand apart"),
    ("unlisted top-level folder between engine/core and drive/",
     {"util/text.h": h("int text_size(int);"),
      "util/text.cpp": '#include "util/text.h"\n#include "drive/redraw.h"\n'
                       "int text_size(int x) { return x > 9 ? redraw(x - 9) : x; }\n",
      "engine/core/memory.cpp": '#include "engine/core/memory.h"\n#include "util/text.h"\n'
                                "int take_memory(int x) { return text_size(x); }\n"},
     "util/: stands in no room", "util/text.cpp: stands in no room"),
    ("inline function of a higher peer",
     {"info/info_text.h": h("int info_text(int);",
                            "inline int info_width(int x) { return x * 7; }"),
      "catalogs/stars.cpp": '#include "catalogs/stars.h"\n#include "info/info_text.h"\n'
                            "int star_count(int x) { return info_width(x); }\n"},
     "catalogs/stars.cpp: includes info/info_text.h: catalogs/ may not include info/",
     "catalogs/stars.cpp: calls info_width(int) of info/info_text.h: catalogs/ may not call "
     "info/"),
    ("test of a lower peer includes a higher peer",
     {"catalogs/tests/stars_test.cpp": '#include "info/info_text.h"\n'
                                       "int main() { return info_text(1); }\n"},
     "catalogs/tests/stars_test.cpp: includes info/info_text.h: a test of catalogs/ may not "
     "include info/", None),
    ("call circle between two rooms of one rank",
     {"ephemkit/time.h": h("int time_scale(int);"),
      "ephemkit/time.cpp": '#include "ephemkit/time.h"\n#include "scopebridge/link.h"\n'
                           "int time_scale(int x) { return x > 9 ? link_state(x - 9) : x; }\n",
      "scopebridge/link.h": h("int link_state(int);"),
      "scopebridge/link.cpp": '#include "scopebridge/link.h"\n#include "ephemkit/time.h"\n'
                              "int link_state(int x) { return time_scale(x - 1); }\n"},
     "include circle through ephemkit, scopebridge", "call circle through ephemkit, scopebridge"),
    ("a comment names a file that moved away",
     {"layers/grid.cpp": '#include "layers/grid.h"\n#include "catalogs/stars.h"\n'
                         "// The steps follow engine/core/grid_steps.h.\n"
                         "int grid_step(int x) { return star_count(x) * 2; }\n"},
     "layers/grid.cpp:3: names engine/core/grid_steps.h, which is no file of the tree", None),
    ("README lists two peers out of the table's order",
     {"README.md": documents(SWAPPED)["README.md"]},
     "README.md: lists layers/ where the room table has info/", None),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def build(root, cxx):
    """Compiles the tree's program sources into root/build with a compile_commands.json."""
    out = os.path.join(root, "build")
    entries = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            path = os.path.relpath(os.path.join(folder, name), root)
            if not name.endswith(".cpp") or "/tests/" in path or path.startswith("build/"):
                continue
            obj = os.path.join(out, path + ".o")
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            command = [cxx, "-std=c++20", "-g", "-O0", "-I", root, "-c", path, "-o", obj]
            subprocess.run(command, cwd=root, check=True)
            entries.append({"directory": root, "file": path, "arguments": command})
    with open(os.path.join(out, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f)
    return out


def run_check(args):
    done = subprocess.run([sys.executable, *args], capture_output=True, text=True)
    lines = [line for line in done.stdout.splitlines()
             if line and not line.startswith("note:") and "rule offence(s)" not in line]
    return done.returncode, lines


def verdict_problem(check, expected, code, lines):
    if expected is None:
        return None if code == 0 and not lines else f"{check} should pass: {lines or code}"
    if code != 1 or not lines:
        return f"{check} should fail with \"{expected}\": exit {code}, {lines}"
    wrong = [line for line in lines if expected not in line]
    return f"{check} should fail only with \"{expected}\": {wrong}" if wrong else None


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    cxx = argv[1]
    failures = 0
    for name, changes, include_verdict, link_verdict in ROWS:
        with tempfile.TemporaryDirectory(prefix="room-checks-") as root:
            write_tree(root, {**CLEAN, **documents(IN_ORDER), **changes})
            problems = []
            code, lines = run_check([os.path.join(TOOLS, "check-includes.py"), root])
            problems.append(verdict_problem("the include check", include_verdict, code, lines))
            objects = build(root, cxx)
            code, lines = run_check([os.path.join(TOOLS, "check-links.py"), objects, root])
            problems.append(verdict_problem("the link check", link_verdict, code, lines))
            problems = [p for p in problems if p]
            print(f"{'FAIL' if problems else 'ok  '} {name}")
            for p in problems:
                print(f"     {p}")
            failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
