#!/usr/bin/env python3
"""The one-way rule between rooms at the level of calls: reads the object files of a build
with nm, takes the symbols each object defines and those it leaves undefined, maps each object
to its room by the source file it was compiled from, and fails on a call (or a reference to a
variable) that runs from a room to a room above it, and on a circle of rooms: rooms that share
a rank may call one another, but never both ways round, directly or through others. The rooms
and their ranks are those of check-includes.py. A declaration written by hand in place of an
include, which the include check cannot see, is caught here.

Tests and test helpers are left out, as the include check leaves them out of the one-way rule.
Symbols defined weakly (inline functions, templates) are owned by every object that uses
them and count for nothing.

Usage: check-links.py BUILD_DIR [SOURCE_ROOT] [--matrix]
  BUILD_DIR  a configured and built tree (its compile_commands.json lists the objects)
  --matrix   also prints how many symbols each room takes from each other room.
Exit status 0 when the rule holds, 1 when it is broken (each offence on its own line), 2 when
the build tree cannot be read.
"""

import importlib.util
import json
import os
import shlex
import subprocess
import sys
from collections import defaultdict

# (calling source file, defining source file): why this call runs up or closes a circle.
# At most three; an entry that is no longer needed is reported.
ALLOWED = {
    ("engine/chart/params.cpp", "engine/draw/palette.cpp"):
        "engine parameter 65 addresses the palette (palette_entries)",
    ("engine/core/engine_tables.cpp", "engine/draw/text_output.cpp"):
        "the language switch tells the text output its letter (set_text_language)",
}
MAX_ALLOWED = 3

# nm's letters for a symbol that one object owns: text, initialised data, zeroed data,
# read-only data (upper case: global). W, V, u (weak, unique) are left out on purpose.
OWNED = set("TDBRG")


def load_rooms():
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("check_includes",
                                                  os.path.join(here, "check-includes.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def objects_of(build, root, rooms):
    """(object path, source path relative to root) for every compiled program source."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found = {}
    for entry in entries:
        source = os.path.relpath(os.path.realpath(entry["file"]), root)
        if source.startswith("..") or rooms.is_test_file(source):
            continue
        if rooms.room_of(source) is None:
            continue
        words = entry.get("arguments") or shlex.split(entry["command"])
        if "-o" not in words:
            continue
        output = words[words.index("-o") + 1]
        obj = os.path.normpath(os.path.join(entry["directory"], output))
        if os.path.exists(obj):
            found[obj] = source
    return found


def read_symbols(objects):
    """{object: (owned symbols, undefined symbols)}, from nm in batches."""
    table = {obj: (set(), set()) for obj in objects}
    names = sorted(objects)
    for start in range(0, len(names), 200):
        batch = names[start:start + 200]
        out = subprocess.run(["nm", "-A", "-P", "--no-sort", *batch],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            # "path.o: symbol T value size" (-A puts the file and a colon in front)
            head, _, rest = line.partition(": ")
            fields = rest.split()
            if head not in table or len(fields) < 2:
                continue
            symbol, kind = fields[0], fields[1]
            if kind == "U":
                table[head][1].add(symbol)
            elif kind in OWNED:
                table[head][0].add(symbol)
    return table


def demangled(symbols):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True,
                             text=True, check=True).stdout.splitlines()
        return dict(zip(symbols, out))
    except (OSError, subprocess.CalledProcessError):
        return {s: s for s in symbols}


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if not args:
        print(__doc__)
        return 2
    build = os.path.abspath(args[0])
    root = os.path.realpath(args[1] if len(args) > 1
                            else os.path.join(os.path.dirname(__file__), ".."))
    rooms = load_rooms()
    if len(ALLOWED) > MAX_ALLOWED:
        print(f"the allow-list holds {len(ALLOWED)} entries; at most {MAX_ALLOWED} may stand")
        return 1
    try:
        objects = objects_of(build, root, rooms)
    except (OSError, ValueError) as e:
        print(f"cannot read the build in {build}: {e}")
        return 2
    if not objects:
        print(f"no object files of the program under {build}: build it first")
        return 2
    symbols = read_symbols(objects)

    owner = defaultdict(set)  # symbol -> source files that define it
    for obj, (owned, _) in symbols.items():
        for s in owned:
            owner[s].add(objects[obj])

    # (calling room, called room) -> {(calling file, defining file, symbol)}
    edges = defaultdict(set)
    used_allowances = set()
    for obj, (_, wanted) in symbols.items():
        caller = objects[obj]
        caller_room = rooms.room_of(caller)
        for s in wanted:
            for callee in owner.get(s, ()):
                callee_room = rooms.room_of(callee)
                if callee_room == caller_room:
                    continue
                if (caller, callee) in ALLOWED:
                    used_allowances.add((caller, callee))
                    continue
                edges[(caller_room, callee_room)].add((caller, callee, s))

    names = demangled(sorted({s for found in edges.values() for _, _, s in found}))
    offences = []
    for (a, b), found in sorted(edges.items()):
        if rooms.RANK_OF[b] <= rooms.RANK_OF[a]:
            continue
        for caller, callee, s in sorted(found):
            offences.append(f"{caller}: calls {names[s]} of {callee}: {a}/ may not call "
                            f"{b}/, which stands above it")

    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    for members in rooms.strongly_connected(graph):
        inside = set(members)
        ties = []
        for (a, b), found in sorted(edges.items()):
            if a in inside and b in inside:
                caller, callee, s = sorted(found)[0]
                more = f" and {len(found) - 1} more" if len(found) > 1 else ""
                ties.append(f"{a} -> {b} ({caller} calls {names[s]}{more})")
        offences.append(f"call circle through {', '.join(members)}: " + "; ".join(ties))

    for pair in sorted(set(ALLOWED) - used_allowances):
        print(f"note: allow-list entry no longer needed: {pair[0]} -> {pair[1]}")

    if "--matrix" in argv:
        for (a, b), found in sorted(edges.items()):
            mark = "  (up)" if rooms.RANK_OF[b] > rooms.RANK_OF[a] else ""
            print(f"{len({s for _, _, s in found}):4d} {a} -> {b}{mark}")
    for line in offences:
        print(line)
    if offences:
        print(f"{len(offences)} link rule offence(s); see the rooms in tools/check-includes.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
