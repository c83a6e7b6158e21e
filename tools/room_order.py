"""The rooms of the source tree and the order of the calls between them: the one table that
check-includes.py and check-links.py enforce, and that README.md ("Where things live") and
docs/architecture.md ("Folders") list in the same order (checked here too).

Read from the top down. A room may call (and include) its own files and those of rooms with
a lower rank; rooms that share a rank may call one another, but no circle may run through two
of them. A room that stands apart from others calls none of them and none of them calls it,
whatever the ranks. The shared test helpers serve the tests of every floor and are outside
the rule; the folders without code are listed so that every top-level folder is named here.
"""

import os
import re

TEST_HELPERS = "test helpers"
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".hpp")
NO_CODE = "no code"

# (folder, rank or kind, rooms it stands apart from)
ROOMS = (
    ("app", 90, ()),            # the shell; the programs and harnesses share its floor
    ("fetchsky", 90, ()),
    ("tools", 90, ()),
    ("bench", 90, ()),
    ("fuzz", 90, ()),
    ("drive", 80, ()),
    ("commands", 70, ()),
    ("orbkit", 65, ()),         # implements solar/'s deep-space interface
    ("info", 64, ()),           # the peers, in the order of their calls
    ("layers", 63, ()),
    ("catalogs", 62, ()),
    ("solar", 61, ()),
    ("telescope", 60, ("info", "layers", "catalogs", "solar")),
    ("engine/draw", 50, ()),
    ("engine/chart", 40, ()),
    ("engine/core", 30, ()),
    ("engine/testing", TEST_HELPERS, ()),
    ("ephemkit", 20, ()),
    ("scopebridge", 20, ()),    # the bridge library, loaded by telescope/ with dlopen
    ("platform", 10, ()),
    ("platform/testing", TEST_HELPERS, ()),
    ("data", NO_CODE, ()),
    ("docs", NO_CODE, ()),
    ("cmake", NO_CODE, ()),
    ("scripts", NO_CODE, ()),
)

FOLDERS = tuple(folder for folder, _, _ in ROOMS)
RANK_OF = {folder: rank for folder, rank, _ in ROOMS if isinstance(rank, int)}
SHARED_TEST_HELPERS = tuple(folder for folder, rank, _ in ROOMS if rank == TEST_HELPERS)
_APART = {}
for _folder, _, _others in ROOMS:
    for _other in _others:
        _APART.setdefault(_folder, set()).add(_other)
        _APART.setdefault(_other, set()).add(_folder)


def folder_of(path):
    """The table's folder that holds path (the longest that matches), or None."""
    best = None
    for folder in FOLDERS:
        if (path == folder or path.startswith(folder + "/")) and (best is None or
                                                                  len(folder) > len(best)):
            best = folder
    return best


def room_of(path):
    """The ranked room of path, or None for the test helpers, folders without code and paths
    outside the table."""
    folder = folder_of(path)
    return folder if folder in RANK_OF else None


def is_shared_test_helper(path):
    return folder_of(path) in SHARED_TEST_HELPERS


def is_test_file(path):
    return "/tests/" in path or path.startswith("tests/") or is_shared_test_helper(path)


def why_not(caller, callee, verb="call"):
    """Why room caller may not call (verb "call") or include (verb "include") room callee, or
    None when it may."""
    if caller == callee:
        return None
    if callee in _APART.get(caller, ()):
        return f"{caller}/ may not {verb} {callee}/: they stand apart"
    if RANK_OF[callee] > RANK_OF[caller]:
        return f"{caller}/ may not {verb} {callee}/, which stands above it"
    return None


def unlisted_folders(paths):
    """The top-level folders of paths (repository paths) that the table does not name, and
    the sources of named top-level folders that lie in none of the table's folders (a new
    engine/util/, a source straight under engine/)."""
    found = set()
    tops = {folder.split("/")[0] for folder in FOLDERS}
    for path in paths:
        parts = path.split("/")
        if len(parts) < 2 or parts[0].startswith("."):
            continue
        if parts[0] not in tops:
            found.add(parts[0] + "/")
        elif folder_of(path) is None and path.endswith(SOURCE_SUFFIXES):
            found.add("/".join(parts[:-1]) + "/")
    return sorted(found)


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


# --- the documents' lists -------------------------------------------------------------------

DOCUMENTS = (
    # (file, heading of the section that lists the folders, how a folder is written there)
    ("README.md", "## Where things live", re.compile(r"`([a-z][a-z_]*(?:/[a-z_]+)*)/`")),
    ("docs/architecture.md", "## Folders", re.compile(r"([a-z][a-z_]*(?:/[a-z_]+)*)/")),
)


def _listed_in(text, heading, pattern):
    """The folders a document's section names, in their order: each bullet (README) or the
    first cell of each table row (architecture page)."""
    start = text.find(heading + "\n")
    if start < 0:
        return None
    section = text[start + len(heading):]
    end = section.find("\n## ")
    section = section if end < 0 else section[:end]
    names = []
    for line in section.splitlines():
        if line.startswith("- "):
            line = line.split(":", 1)[0]
        elif line.startswith("|"):
            line = line.split("|")[1]
        else:
            continue
        names += [m.group(1) for m in pattern.finditer(line)]
    return names


def _expanded(names):
    """The table's folders that a list of names stands for: a name covers its own folder and
    those of the table under it that the list does not name itself (engine/ for its rooms)."""
    named = set(names)
    order = []
    for name in names:
        for folder in FOLDERS:
            if folder == name or (folder.startswith(name + "/") and folder not in named):
                if folder not in order:
                    order.append(folder)
    return order


def document_offences(root):
    """Where README.md and docs/architecture.md list the folders otherwise than the table."""
    found = []
    for name, heading, pattern in DOCUMENTS:
        path = os.path.join(root, name)
        try:
            with open(path, encoding="utf-8") as f:
                listed = _listed_in(f.read(), heading, pattern)
        except OSError:
            listed = None
        if listed is None:
            found.append(f"{name}: no section \"{heading}\" listing the folders")
            continue
        unknown = [n + "/" for n in listed if not any(f == n or f.startswith(n + "/")
                                                      for f in FOLDERS)]
        order = _expanded(listed)
        missing = [f + "/" for f in FOLDERS if f not in order]
        if unknown:
            found.append(f"{name}: lists {', '.join(unknown)}, which the room table does not")
        if missing:
            found.append(f"{name}: does not list {', '.join(missing)}")
        shown = [f for f in order if f in FOLDERS]
        wanted = [f for f in FOLDERS if f in shown]
        if shown != wanted:
            first = next(i for i, (a, b) in enumerate(zip(shown, wanted)) if a != b)
            found.append(f"{name}: lists {shown[first]}/ where the room table has "
                         f"{wanted[first]}/ (the order of tools/room_order.py)")
    return found
