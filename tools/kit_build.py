"""What every data-kit builder (tools/kit-*.py) shares: whether its outputs are fresh, and its
part of the data tree's credits file.

A builder skips its work when each of its outputs exists and is newer than each of its
sources (the builder's own file among them), so a second run of tools/build-data-kit costs
nothing. A builder that ships data of outside sources credits them: its part is kept in the
tree as "credits/<builder>.txt" (one of its outputs, so a missing part builds it again), and
"credits.txt" is made afresh from every part present, in the order of the builders' names,
whichever builder ran last.
"""

import os

CREDITS = "credits.txt"
PARTS = "credits"


def up_to_date(outputs, sources):
    """True when every output exists and every source that exists is older than the oldest
    output (a source that is missing counts for nothing: the builder says what is missing)."""
    try:
        oldest = min(os.path.getmtime(p) for p in outputs)
    except (OSError, ValueError):
        return False
    return all(os.path.getmtime(p) < oldest for p in sources if os.path.exists(p))


def credit_part(tree, builder):
    """The path of a builder's credits part ("kit-deepsky" for tools/kit-deepsky.py)."""
    return os.path.join(tree, PARTS, builder + ".txt")


def _write(path, text):
    """Writes text (UTF-8) to a scratch file beside path, then renames it over path."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    scratch = path + ".tmp"
    with open(scratch, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
        out.flush()
        os.fsync(out.fileno())
    os.replace(scratch, path)


def write_credits(tree, builder, text):
    """Writes the builder's credits part and makes "credits.txt" from all parts, each ending
    in a newline, a blank line between two."""
    _write(credit_part(tree, builder), text if text.endswith("\n") else text + "\n")
    folder = os.path.join(tree, PARTS)
    parts = []
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".txt")):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            parts.append(f.read())
    _write(os.path.join(tree, CREDITS), "\n".join(parts))
