"""Who descends from whom: questions asked of a pedigree, the table of
``quenvale-cli run --pedigree``, :meth:`quenvale.World.pedigree` or
``quenvale.merge(DIR, table="pedigree")`` for one run.

A pedigree here is whole: every being that lived in the run, with both its
parents. These functions read the parents from the ``mother`` and ``father``
columns, or, in a table that has only the standard ones, from
``ancestor_list`` (``[none]``, or ``[MOTHER,FATHER]``, the mother first). A
being is living at a minute ``m`` when ``origin_time <= m`` and it has no
``destruction_time`` or one after ``m``: a being shows in the stats row of
the minute it was born in, and no longer in the row of the minute it was
removed in.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Optional

from . import _args

if TYPE_CHECKING:
    import pandas

__all__ = ["generations", "founder_lines", "mrca", "newick"]

_LINES = ("mother", "father")


def _ids(ped: pandas.DataFrame) -> list[int]:
    if "id" not in ped.columns:
        raise ValueError("a pedigree has an id column; this table has none")
    if "run" in ped.columns and ped["run"].nunique() > 1:
        raise ValueError("the table holds the pedigrees of several runs: take one run's rows, "
                         "as ped[ped.run == 0]")
    ids = [int(i) for i in ped["id"]]
    if len(set(ids)) != len(ids):
        raise ValueError("a pedigree names each being once; some id is there twice")
    return ids


def _ancestors(text: object) -> list[int]:
    """The numbers of an ancestor_list: [none], [3] or [3,7]."""
    inner = str(text).strip().strip("[]").strip()
    if inner.lower() in ("", "none"):
        return []
    return [int(part) for part in inner.split(",")]


def _parents(ped: pandas.DataFrame, line: str) -> dict[int, Optional[int]]:
    """Each being's parent on the line asked for (its mother or father), or
    None: by the column of that name, else by ancestor_list."""
    if line not in _LINES:
        raise ValueError(f"line is 'mother' or 'father', not {line!r}")
    ids = _ids(ped)
    if line in ped.columns:
        values = list(ped[line])
        parents = {i: None if _missing(v) else int(v) for i, v in zip(ids, values)}
    elif "ancestor_list" in ped.columns:
        at = _LINES.index(line)
        parents = {}
        for i, text in zip(ids, ped["ancestor_list"]):
            found = _ancestors(text)
            parents[i] = found[at] if len(found) > at else None
    else:
        raise ValueError(f"a pedigree has a {line} or an ancestor_list column; this table has "
                         "neither")
    # A parent the table does not hold starts a line of its own.
    return {i: p if p in parents else None for i, p in parents.items()}


def _missing(value: object) -> bool:
    import pandas

    if isinstance(value, str):
        return value.strip() == ""
    return bool(pandas.isna(value))


def _living(ped: pandas.DataFrame, minute: int) -> list[int]:
    minute = _args.whole("minute", minute, 0)
    ids = _ids(ped)
    living = []
    for i, born, gone in zip(ids, ped["origin_time"], ped["destruction_time"]):
        if int(born) <= minute and (_missing(gone) or int(gone) > minute):
            living.append(i)
    return living


def _line_of(parents: dict[int, Optional[int]], being: int) -> list[int]:
    """The being, its parent, its parent's parent ... up to the first of its
    line, in that order."""
    line = [being]
    seen = {being}
    while (up := parents[line[-1]]) is not None:
        if up in seen:
            raise ValueError(f"being {being} is among its own ancestors")
        seen.add(up)
        line.append(up)
    return line


def generations(ped: pandas.DataFrame) -> pandas.Series:
    """The generation of every being, worked out from its parents alone: 0
    for a being with none, else 1 + the larger of its parents' generations.
    A pandas Series indexed by ``id`` and named ``generation``; for a table
    the tool wrote it equals the table's own ``generation`` column."""
    import pandas

    ids = _ids(ped)
    mothers = _parents(ped, "mother")
    fathers = _parents(ped, "father")
    found: dict[int, int] = {}
    for start in ids:
        # Depth first without recursion: a line may be thousands deep.
        stack = [start]
        while stack:
            being = stack[-1]
            if being in found:
                stack.pop()
                continue
            waiting = [p for p in (mothers[being], fathers[being])
                       if p is not None and p not in found]
            if waiting:
                # Each step down the stack holds at most two parents.
                if len(stack) > 2 * len(ids) + 2:
                    raise ValueError(f"being {being} is among its own ancestors")
                stack.extend(waiting)
                continue
            parents = [found[p] for p in (mothers[being], fathers[being]) if p is not None]
            found[being] = 1 + max(parents) if parents else 0
            stack.pop()
    return pandas.Series([found[i] for i in ids], index=pandas.Index(ids, name="id"),
                         name="generation")


def founder_lines(ped: pandas.DataFrame, minute: int) -> pandas.Series:
    """The founders (beings with no mother in the table) that have a living
    descendant through mothers at ``minute``, a founder living herself
    counting as her own: a pandas Series indexed by the founder's ``id``
    (named ``founder``), of how many of the living descend from each, the
    founders whose lines died out left out."""
    import pandas

    mothers = _parents(ped, "mother")
    counts: dict[int, int] = {}
    for being in _living(ped, minute):
        first = _line_of(mothers, being)[-1]
        counts[first] = counts.get(first, 0) + 1
    founders = sorted(counts)
    return pandas.Series([counts[f] for f in founders], index=pandas.Index(founders, name="founder"),
                         name="living", dtype="int64")


def mrca(ped: pandas.DataFrame, minute: int) -> Optional[tuple[int, int]]:
    """The most recent common ancestor of the beings living at ``minute``
    through mothers, and its depth: how many mothers it has above it in the
    table (0 for a founder). A being that is an ancestor of every living one
    may be living itself. None when nobody lives then, or when the living
    descend from more than one founder."""
    mothers = _parents(ped, "mother")
    living = _living(ped, minute)
    if not living:
        return None
    common: Optional[list[int]] = None
    for being in living:
        # Its line from the founder down, so that the common part is a prefix.
        line = list(reversed(_line_of(mothers, being)))
        if common is None:
            common = line
            continue
        shared = 0
        while shared < min(len(common), len(line)) and common[shared] == line[shared]:
            shared += 1
        common = common[:shared]
        if not common:
            return None
    assert common is not None
    return common[-1], len(common) - 1


def newick(ped: pandas.DataFrame, line: str = "mother") -> str:
    """The tree of the pedigree through mothers (``line="mother"``) or
    fathers, in Newick, which tree tools read: every being a node labelled
    with its id, its children under it, each branch as long as the minutes
    between the two births; the first beings of several lines hang from an
    unnamed root. Ends with a semicolon."""
    parents = _parents(ped, line)
    ids = _ids(ped)
    born = {i: int(t) for i, t in zip(ids, ped["origin_time"])}
    children: dict[int, list[int]] = {i: [] for i in ids}
    roots = []
    for i in ids:
        parent = parents[i]
        if parent is None:
            roots.append(i)
        else:
            children[parent].append(i)
    if ids and not roots:
        raise ValueError("every being has a parent in the table: its lines go round in a circle")
    text: dict[int, str] = {}
    written = 0
    for root in roots:
        # Children before parents, without recursion.
        stack = [(root, False)]
        while stack:
            being, ready = stack.pop()
            if not ready:
                stack.append((being, True))
                stack.extend((child, False) for child in reversed(children[being]))
                continue
            below = ",".join(f"{text.pop(c)}:{born[c] - born[being]}" for c in children[being])
            text[being] = (f"({below})" if below else "") + str(being)
            written += 1
    if written != len(ids):
        raise ValueError("some beings are among their own ancestors")
    if len(roots) == 1:
        return text[roots[0]] + ";"
    return "(" + ",".join(text[r] for r in roots) + ");"
