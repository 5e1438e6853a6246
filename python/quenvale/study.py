"""Sweeps and their merged tables from Python, made by the engine the tool
uses: ``sweep`` makes the runs ``quenvale-cli sweep`` makes, into the same
folders, and ``merge`` gathers exactly the rows ``quenvale-cli merge``
writes, leaving out the same runs."""

from __future__ import annotations

import io
import os
import warnings
from typing import TYPE_CHECKING, Any, NoReturn, Optional

from . import _args, _quenvale
from .errors import FileError
from .stats import _read_csv, _read_table

if TYPE_CHECKING:
    import pandas


def _refused(found: dict[str, Any]) -> NoReturn:
    kind, message = found["refused"]
    if kind == "value":
        raise ValueError(message)
    raise FileError(message)


def sweep(plan: str | os.PathLike[str], out: str | os.PathLike[str], jobs: Optional[int] = None,
          only: Optional[int] = None) -> pandas.DataFrame:
    """Makes every run of the plan at ``plan`` (a TOML file) that is not done
    yet into the folder ``out``, as ``quenvale-cli sweep PLAN -o OUT [--jobs
    JOBS] [--only ONLY]`` does: ``jobs`` runs at a time (default: one for
    every core), or only run ``only``. Returns the runs table, ``runs.csv``,
    as a pandas DataFrame: each run's parameters, ``status`` (done, failed or
    pending), ``exit`` and ``seconds``.

    A run that fails is recorded and the sweep goes on; each is named in a
    warning with what ``run`` would have said. A run found damaged (its
    record edited or cut short, a file of it changed, or a link, a FIFO or a
    device standing in its place) is named in a warning and made again. A bad plan raises
    ``ValueError``, as does a folder that holds another plan's runs; a plan
    or folder that cannot be read or written raises :class:`FileError`. The
    GIL is released while the runs are made, and Ctrl-C stops the sweep where
    every run that ended is whole (the same sweep makes the rest)."""
    plan = _args.path("plan", plan)
    out = _args.path("out", out)
    jobs = _args.whole_or_none("jobs", jobs, 1, 4096)
    only = _args.whole_or_none("only", only, 0)
    made = _quenvale.sweep(plan, out, jobs or 0, -1 if only is None else only)
    if "refused" in made:
        _refused(made)
    for damaged in made["damaged"]:
        warnings.warn(damaged, stacklevel=2)
    for failure in made["failures"]:
        warnings.warn(failure, stacklevel=2)
    if made["notes"]:
        raise FileError("\n".join(made["notes"]))
    return _read_csv(io.StringIO(made["table"]), empty_as_missing=("exit", "seconds"))


def _merged(folder: str | os.PathLike[str], stacklevel: int,
            table: str = "stats") -> pandas.DataFrame:
    if not isinstance(table, str):
        raise TypeError(f"table is a table's name, not {table!r}")
    found = _quenvale.merge(_args.path("folder", folder), table)
    if "refused" in found:
        _refused(found)
    for left in found["left"]:
        warnings.warn(left, stacklevel=stacklevel + 1)
    if table == "stats":
        return _read_csv(io.StringIO(found["table"]))
    return _read_table(io.StringIO(found["table"]), table)


def merge(folder: str | os.PathLike[str], table: str = "stats") -> pandas.DataFrame:
    """The stats rows of every run of the sweep in ``folder``, each led by its
    run's ``run``, ``seed``, ``arena``, ``awake``, ``asleep`` and ``script``,
    as a pandas DataFrame: exactly the rows ``quenvale-cli merge FOLDER``
    writes. ``table`` names another table of each run instead, as ``merge
    --table`` does: ``"pedigree"``, ``"events"`` or ``"genes"``, of a plan
    that asks for it. A run that is not done, that failed, or whose files are
    not those its record names (a row added or a table cut short since the
    run) is left out, each named in a warning. A folder that is not a sweep's,
    or a table that cannot be merged, raises :class:`FileError`; a table the
    plan does not make raises ``ValueError``. The GIL is released while the
    tables are read, and Ctrl-C stops the merge."""
    return _merged(folder, stacklevel=2, table=table)
