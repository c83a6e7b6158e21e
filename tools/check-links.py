#!/usr/bin/env python3
"""The one-way rule between rooms at the level of calls: reads the object files of a build
with nm, takes the symbols each object defines and those it leaves undefined, maps each object
to its room by the source file it was compiled from, and fails on a call (or a reference to a
variable) that runs from a room to a room above it or to one it stands apart from, and on a
circle of rooms: rooms that share a rank may call one another, but never both ways round,
directly or through others. The rooms, their ranks and who stands apart are the table of
tools/room_order.py, which check-includes.py enforces for the includes. A declaration written
by hand in place of an include, which the include check cannot see, is caught here.

An inline function or template that a header defines is compiled into every object that uses
it (a weak symbol) and called from there; it belongs to the room of that header, which the
debug information of the object names (nm -l), so its use counts as a call into that room.
Without debug information such uses go unseen (the include check still sees the include).

Tests and test helpers are left out, as the include check leaves them out of the one-way rule;
so are the sources that the build generates in its own tree. A compiled source that stands in
no room of the table fails.

Usage: check-links.py BUILD_DIR [SOURCE_ROOT] [--matrix]
  BUILD_DIR  a configured and built tree (its compile_commands.json lists the objects)
  --matrix   also prints how many symbols each room takes from each other room.
Exit status 0 when the rule holds, 1 when it is broken (each offence on its own line), 2 when
the build tree cannot be read.
"""

import json
import os
import shlex
import subprocess
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import room_order as rooms  # noqa: E402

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
# read-only data (upper case: global); and those of a symbol that every object using it
# holds a copy of (weak, unique), owned by the header that defines it.
OWNED = set("TDBRG")
COPIED = set("WVu")
HEADER_SUFFIXES = (".h", ".hpp")


def objects_of(build, root):
    """(object path, source path relative to root) for every compiled program source, and
    the sources that stand in no room."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found, unlisted = {}, set()
    build_tree = os.path.realpath(build)
    for entry in entries:
        real = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        source = os.path.relpath(real, root)
        if (source.startswith("..") or real.startswith(build_tree + os.sep)
                or rooms.is_test_file(source)):
            continue
        if rooms.room_of(source) is None:
            unlisted.add(source)
            continue
        words = entry.get("arguments") or shlex.split(entry["command"])
        if "-o" not in words:
            continue
        output = words[words.index("-o") + 1]
        obj = os.path.normpath(os.path.join(entry["directory"], output))
        if os.path.exists(obj):
            found[obj] = source
    return found, sorted(unlisted)


def read_symbols(objects, root):
    """{object: (owned symbols, undefined symbols)} and {copied symbol: the header of the tree
    that defines it}, from nm in batches."""
    table = {obj: (set(), set()) for obj in objects}
    header_of = {}
    names = sorted(objects)
    for start in range(0, len(names), 200):
        batch = names[start:start + 200]
        out = subprocess.run(["nm", "-A", "-P", "-l", "--no-sort", *batch],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            # "path.o: symbol T value size<TAB>file:line" (-A puts the file and a colon in
            # front, -l the place from the debug information behind)
            head, _, rest = line.partition(": ")
            rest, _, where = rest.partition("\t")
            fields = rest.split()
            if head not in table or len(fields) < 2:
                continue
            symbol, kind = fields[0], fields[1]
            if kind == "U":
                table[head][1].add(symbol)
            elif kind in OWNED:
                table[head][0].add(symbol)
            elif kind in COPIED and where:
                path = os.path.relpath(os.path.realpath(where.rpartition(":")[0]), root)
                if path.endswith(HEADER_SUFFIXES) and rooms.room_of(path):
                    header_of[symbol] = path
                    table[head][1].add(symbol)
    return table, header_of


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
    if len(ALLOWED) > MAX_ALLOWED:
        print(f"the allow-list holds {len(ALLOWED)} entries; at most {MAX_ALLOWED} may stand")
        return 1
    try:
        objects, unlisted = objects_of(build, root)
    except (OSError, ValueError) as e:
        print(f"cannot read the build in {build}: {e}")
        return 2
    if not objects and not unlisted:
        print(f"no object files of the program under {build}: build it first")
        return 2
    symbols, header_of = read_symbols(objects, root)

    owner = defaultdict(set)  # symbol -> source files that define it
    for obj, (owned, _) in symbols.items():
        for s in owned:
            owner[s].add(objects[obj])
    for s, header in header_of.items():
        owner[s].add(header)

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
    offences = [f"{source}: stands in no room of tools/room_order.py, so no rule holds for it"
                for source in unlisted]
    for (a, b), found in sorted(edges.items()):
        why = rooms.why_not(a, b)
        if not why:
            continue
        for caller, callee, s in sorted(found):
            offences.append(f"{caller}: calls {names[s]} of {callee}: {why}")

    # A call against the order is reported as such, not again as a circle: circles are looked
    # for among the calls the order lets through (between rooms of one rank).
    graph = defaultdict(set)
    for a, b in edges:
        if not rooms.why_not(a, b):
            graph[a].add(b)
    for members in rooms.strongly_connected(graph):
        inside = set(members)
        ties = []
        for (a, b), found in sorted(edges.items()):
            if a in inside and b in inside and not rooms.why_not(a, b):
                caller, callee, s = sorted(found)[0]
                more = f" and {len(found) - 1} more" if len(found) > 1 else ""
                ties.append(f"{a} -> {b} ({caller} calls {names[s]}{more})")
        offences.append(f"call circle through {', '.join(members)}: " + "; ".join(ties))

    for pair in sorted(set(ALLOWED) - used_allowances):
        print(f"note: allow-list entry no longer needed: {pair[0]} -> {pair[1]}")

    if "--matrix" in argv:
        for (a, b), found in sorted(edges.items()):
            mark = "  (against the order)" if rooms.why_not(a, b) else ""
            print(f"{len({s for _, _, s in found}):4d} {a} -> {b}{mark}")
    for line in offences:
        print(line)
    if offences:
        print(f"{len(offences)} link rule offence(s); see the rooms in tools/room_order.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
