#!/usr/bin/env python3
"""The one-way rule between rooms: reads every #include of the project's own headers (in
quotes, or in angle brackets when the name is a file of the tree), maps the including file and
the included file to their rooms (the table of tools/room_order.py), and fails when a room
includes a room above it or one it stands apart from, unless the pair of files stands in the
allow-list below with its reason. An include between two peers counts as a call: it too runs
down their order. It also fails on an include circle that spans two rooms: counting a header
and its source as one module, every strongly connected set of modules must lie inside one
room. An allowed include counts for neither test.

Tests are held to their own floor: a file under a tests/ folder may include what its room may,
the engine's outside interface (TEST_ENTRY_POINTS) and the shared test helpers (engine/testing,
platform/testing); tests count for no circle. The shared helpers themselves serve tests of
every floor and are outside the rule.

Qt and the X libraries (Q..., <Qt...>, <xcb/...>, <X11/...>) are included only by platform/,
app/, fetchsky/ and scopebridge/; the exceptions stand in QT_ALLOWED with their reasons.

Every top-level folder stands in the room table (a folder it does not name is outside every
rule, so it fails here), and README.md and docs/architecture.md list the folders in the
table's order.

A path of the tree written in a source, a document or a data file (folder/name.h, .cpp, .py,
...) names a file of the tree: a file that moved or went leaves no mention behind, unless the
mention stands in NAMED_ELSEWHERE with its reason. Tests are left out: their scratch trees
name files that only they write.

Usage: check-includes.py [SOURCE_ROOT] [--matrix]
  --matrix  also prints how many includes run from each room to each other room.
Exit status 0 when the rule holds, 1 when it is broken (each offence on its own line).
"""

import os
import re
import subprocess
import sys
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from room_order import (SOURCE_SUFFIXES, document_offences, is_shared_test_helper,  # noqa: E402
                        is_test_file, room_of, strongly_connected, unlisted_folders,
                        why_not, FOLDERS)

# (including file, included file): why this include runs up. Keep it short; an entry that is
# no longer needed is reported.
ALLOWED = {
    ("engine/chart/params.cpp", "engine/draw/draw_surface.h"):
        "the numbered engine parameters address fields of the chart's drawing surface",
    ("engine/chart/params.cpp", "engine/draw/palette.h"):
        "engine parameter 65 is the palette",
    ("engine/core/engine_tables.cpp", "engine/draw/draw_surface.h"):
        "the language switch tells the text output its letter (set_text_language)",
}

# Rooms (or single files) that include Qt or X headers although they are not one of QT_ROOMS,
# with the reason; tests may include the few Qt classes of TEST_QT_HEADERS.
QT_ROOMS = ("platform", "app", "fetchsky", "scopebridge")
QT_ALLOWED = {
    "bench": "the benchmarks of the shell and the chart snapshots run the Qt layer they measure",
    "tools/kit_planet_maps.cpp": "the kit builder decodes and scales the planet maps with Qt's "
                                 "image readers",
}
TEST_QT_HEADERS = {
    "QImage": "a test reads the pixels that the Qt drawing layer of platform/qt made",
    "QString": "a test names the image files that it reads or writes with QImage",
    "QGuiApplication": "a test that draws on a Qt image needs the GUI application object",
}

# The engine's outside interface, which a test of any floor may include to run the engine as the
# shell does (and the few views of a chart that a user reads of any layer's object); and the test folders that test the floor beneath the engine with the engine on top.
TEST_ENTRY_POINTS = {
    "drive/engine_startup.h": "a test starts the engine over the installed data kit",
    "drive/chart_api.h": "a test opens a chart and asks it through the chart API",
    "drive/chart_settings.h": "a test sets its chart up from a chart settings file",
    "drive/redraw.h": "a test draws a whole chart to see its own layer in it",
    "commands/actions.h": "a test moves its chart by the actions that the menus send",
    "layers/legend.h": "a test reads the legend's position text over its own layer's object",
    "info/object_search.h": "a test finds its own layer's object by the name a user types",
    "info/ephemeris_generator.h": "a test lists its own layer's object at equal steps",
}
TEST_ALLOWED_FOLDERS = {
    "platform/qt/tests": "gdi_tests checks the Qt drawing layer on the charts the engine draws",
}

# Mentions of a path that is no file of the tree, with why they stand.
NAMED_ELSEWHERE = {
    "data/nomenclature.dat": "the gazetteer file in Stellarium's tree, which a kit builder reads",
    "data/constellation_boundaries.dat": "the boundaries file in Stellarium's tree, which a kit "
                                         "builder reads",
    "tools/kit-NAME.py": "the pattern of a kit builder's name",
    "tools/kit_NAME.cpp": "the pattern of a kit builder's name",
}
MENTION_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".py", ".md", ".txt", ".cmake", ".sh", ".json",
                    ".dat")
MENTION_READ_FROM = (".h", ".hpp", ".c", ".cpp", ".py", ".md", ".txt", ".cmake", ".sh")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_HEADER = re.compile(r'^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*|xcb/.*|X11/.*)$')


def qt_allowance(path):
    """The reason why path may include Qt, or None."""
    for prefix, reason in QT_ALLOWED.items():
        if path == prefix or path.startswith(prefix + "/"):
            return reason
    return None


def listed_files(root):
    """The files of the source tree: git's list in a checkout, else a walk that leaves out
    build trees and hidden folders."""
    try:
        listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                                cwd=root, capture_output=True, text=True, check=True).stdout
        return listed.split()
    except (OSError, subprocess.CalledProcessError):
        found = []
        for folder, subfolders, files in os.walk(root):
            subfolders[:] = [d for d in subfolders
                             if not d.startswith((".", "build")) and
                             not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
            found += [os.path.relpath(os.path.join(folder, f), root) for f in files]
        return found


def sources(root):
    return sorted(p for p in listed_files(root) if p.endswith(SOURCE_SUFFIXES)
                  and os.path.exists(os.path.join(root, p)))


def program_sources(root):
    return [p for p in sources(root) if not is_test_file(p)]


def includes_of(root, path):
    """The repository paths of the project's files that path includes, and the names of the
    other headers it includes. A quoted name found beside the including file is taken from
    there, as the compiler does; any name that is a file of the tree from its top counts as
    the project's, in quotes or in angle brackets."""
    own, other = [], []
    with open(os.path.join(root, path), encoding="latin-1") as f:
        for line in f:
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, name = m.group(1) == '"', m.group(2).strip()
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if quoted and os.path.isfile(os.path.join(root, beside)):
                own.append(beside)
            elif os.path.isfile(os.path.join(root, name)):
                own.append(os.path.normpath(name))
            elif quoted and room_of(name) is not None:
                own.append(name)  # a header of the tree that is generated or missing
            else:
                other.append(name)
    return own, other


def qt_offences(path, other):
    """The Qt and X headers that path may not include."""
    if room_of(path) in QT_ROOMS or qt_allowance(path):
        return []
    found = [name for name in other if QT_HEADER.match(name)]
    if is_test_file(path):
        found = [name for name in found if name not in TEST_QT_HEADERS]
    return found


def stale_path_offences(root, files):
    """The mentions of a path of the tree that names no file of it."""
    tops = sorted({f.split("/")[0] for f in FOLDERS} | {"tools", "docs", "data"})
    suffixes = "|".join(re.escape(s[1:]) for s in MENTION_SUFFIXES)
    mention = re.compile(r"(?<![\w./\\-])((?:%s)/[\w./-]*\.(?:%s))\b" %
                         ("|".join(map(re.escape, tops)), suffixes))
    present = set(files)
    found = []
    for path in files:
        if is_test_file(path) or not (path.endswith(MENTION_READ_FROM) or path.startswith("data/")):
            continue
        try:
            with open(os.path.join(root, path), encoding="latin-1") as f:
                text = f.read()
        except OSError:
            continue
        for m in mention.finditer(text):
            named = m.group(1)
            if named in present or named in NAMED_ELSEWHERE or os.path.exists(os.path.join(root, named)):
                continue
            line = text.count("\n", 0, m.start()) + 1
            found.append(f"{path}:{line}: names {named}, which is no file of the tree")
    return found


def module_of(path):
    return os.path.splitext(path)[0]


def test_offences(path, own):
    """A test includes its own floor, those below and the shared test helpers."""
    if is_shared_test_helper(path) or any(path.startswith(f + "/") for f in TEST_ALLOWED_FOLDERS):
        return []
    source_room = room_of(path)
    found = []
    for target in own:
        target_room = room_of(target)
        if (source_room is None or target_room is None or is_shared_test_helper(target)
                or target in TEST_ENTRY_POINTS):
            continue
        why = why_not(source_room, target_room, "include")
        if why:
            found.append(f"{path}: includes {target}: a test of {why}")
    return found


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    offences = []
    matrix = Counter()
    modules = defaultdict(set)
    used_allowances = set()
    for folder in unlisted_folders(listed_files(root)):
        offences.append(f"{folder}: stands in no room of tools/room_order.py, so no rule holds "
                        f"for it: give it its place in the table")
    offences += document_offences(root)
    offences += stale_path_offences(root, listed_files(root))
    for path in sources(root):
        own, other = includes_of(root, path)
        for name in qt_offences(path, other):
            offences.append(f"{path}: includes <{name}>: only {', '.join(r + '/' for r in QT_ROOMS)} "
                            f"include Qt or X headers")
        if is_test_file(path):
            offences += test_offences(path, own)
            continue
        source_room = room_of(path)
        for target in own:
            target_room = room_of(target)
            if source_room is None or target_room is None:
                continue
            allowed = (path, target) in ALLOWED
            why = why_not(source_room, target_room, "include")
            # An include against the order is reported as such, not again as a circle.
            if module_of(target) != module_of(path) and not allowed and not why:
                modules[module_of(path)].add(module_of(target))
            if target_room == source_room:
                continue
            matrix[(source_room, target_room)] += 1
            if not why:
                continue
            if allowed:
                used_allowances.add((path, target))
                continue
            offences.append(f"{path}: includes {target}: {why}")

    for members in strongly_connected(modules):
        rooms = sorted({room_of(m) for m in members})
        if len(rooms) > 1:
            offences.append(f"include circle through {', '.join(rooms)}: {' '.join(members)}")

    # Reported, not failed: a change elsewhere that drops such an include breaks no build.
    for pair in sorted(set(ALLOWED) - used_allowances):
        print(f"note: allow-list entry no longer needed: {pair[0]} -> {pair[1]}")

    if "--matrix" in argv:
        for (a, b), n in sorted(matrix.items()):
            mark = "  (against the order)" if why_not(a, b, "include") else ""
            print(f"{n:4d} {a} -> {b}{mark}")
    for line in offences:
        print(line)
    if offences:
        print(f"{len(offences)} include rule offence(s); see the rooms in tools/room_order.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
