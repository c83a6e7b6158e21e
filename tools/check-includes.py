#!/usr/bin/env python3
"""The one-way rule between rooms: reads every #include "..." of the program's sources (tests
and test helpers left out), maps the including file and the included file to their rooms, and
fails when a room includes a room above it, unless the pair of files stands in the allow-list
below with its reason. It also fails on an include circle that spans two rooms: counting a
header and its source as one module, every strongly connected set of modules must lie inside
one room. An allowed include counts for neither test.

Usage: check-includes.py [SOURCE_ROOT] [--matrix]
  --matrix  also prints how many includes run from each room to each other room.
Exit status 0 when the rule holds, 1 when it is broken (each offence on its own line).
"""

import os
import re
import subprocess
import sys
from collections import Counter, defaultdict

# Rooms from the top down; a room may include its own files and those of rooms further down
# the list. Rooms that share a rank are peers: they may include one another, but no circle of
# modules may run through two of them. Folders not listed (scopebridge's checker, data, docs)
# are outside the rule.
RANKS = [
    (["app", "fetchsky", "tools", "bench", "fuzz"], 90),  # programs and harnesses on top
    (["drive"], 80),
    (["commands"], 70),
    (["orbkit"], 65),  # plug-in that implements solar/'s deep-space interface
    (["layers", "catalogs", "solar", "info", "telescope"], 60),
    (["engine/draw"], 50),
    (["engine/chart"], 40),
    (["engine/core"], 30),
    (["ephemkit", "scopebridge"], 20),
    (["platform"], 10),
]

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

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".hpp")


def room_of(path):
    for rooms, _ in RANKS:
        for room in rooms:
            if path == room or path.startswith(room + "/"):
                return room
    return None


RANK_OF = {room: rank for rooms, rank in RANKS for room in rooms}


def is_test_file(path):
    return "/tests/" in path or path.startswith("engine/testing/")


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


def program_sources(root):
    return sorted(p for p in listed_files(root) if p.endswith(SOURCE_SUFFIXES)
                  and not is_test_file(p) and os.path.exists(os.path.join(root, p)))


def includes_of(root, path):
    """The repository paths of the files that path includes (a name found beside the
    including file is taken from there, as the compiler does)."""
    found = []
    with open(os.path.join(root, path), encoding="latin-1") as f:
        for line in f:
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            found.append(beside if os.path.exists(os.path.join(root, beside)) else name)
    return found


def module_of(path):
    return os.path.splitext(path)[0]


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; returns the sets of more than one node."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1:
                    result.append(sorted(members))
    return result


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    offences = []
    matrix = Counter()
    modules = defaultdict(set)
    used_allowances = set()
    for path in program_sources(root):
        source_room = room_of(path)
        for target in includes_of(root, path):
            target_room = room_of(target)
            if source_room is None or target_room is None:
                continue
            allowed = (path, target) in ALLOWED
            if module_of(target) != module_of(path) and not allowed:
                modules[module_of(path)].add(module_of(target))
            if target_room == source_room:
                continue
            matrix[(source_room, target_room)] += 1
            if RANK_OF[target_room] <= RANK_OF[source_room]:
                continue
            if allowed:
                used_allowances.add((path, target))
                continue
            offences.append(f"{path}: includes {target}: {source_room}/ may not include "
                            f"{target_room}/, which stands above it")

    for members in strongly_connected(modules):
        rooms = sorted({room_of(m) for m in members})
        if len(rooms) > 1:
            offences.append(f"include circle through {', '.join(rooms)}: {' '.join(members)}")

    # Reported, not failed: a change elsewhere that drops such an include breaks no build.
    for pair in sorted(set(ALLOWED) - used_allowances):
        print(f"note: allow-list entry no longer needed: {pair[0]} -> {pair[1]}")

    if "--matrix" in argv:
        for (a, b), n in sorted(matrix.items()):
            mark = "  (up)" if RANK_OF[b] > RANK_OF[a] else ""
            print(f"{n:4d} {a} -> {b}{mark}")
    for line in offences:
        print(line)
    if offences:
        print(f"{len(offences)} include rule offence(s); see the rooms in tools/check-includes.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
