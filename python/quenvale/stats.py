"""Reading the stats tables the tool writes into pandas: one run's table, a
merged sweep table, or a sweep's folder, which is merged as ``quenvale-cli
merge`` merges it."""

from __future__ import annotations

import csv
import io
import os
import pathlib
from typing import IO, TYPE_CHECKING, Iterable

from . import _args

if TYPE_CHECKING:
    import pandas

# The columns that lead every row of a merged table: the run's parameters.
RUN_COLUMNS = ("run", "seed", "arena", "awake", "asleep", "script")


# Columns of text, where an empty cell is a value of its own: an empty
# script is native behaviour, empty triples are a start world's own.
TEXT_COLUMNS = ("script", "start", "awake", "asleep", "status")


def _header(source: str | os.PathLike[str] | IO[str]) -> list[str]:
    if isinstance(source, io.StringIO):
        first = source.getvalue().split("\n", 1)[0]
    elif isinstance(source, (str, os.PathLike)):
        with open(source, encoding="utf-8", newline="") as f:
            first = f.readline()
    else:
        return []
    return next(csv.reader([first]), [])


def _read_csv(source: str | os.PathLike[str] | IO[str],
              empty_as_missing: Iterable[str] = ()) -> pandas.DataFrame:
    """A table the tool wrote, from a path or a text buffer. An empty cell is
    kept as it is in a column of text (an empty script is native behaviour),
    and is a missing value elsewhere (a measure over no being, a run not yet
    made), as it is in the columns named."""
    import pandas

    missing = {column: [""] for column in _header(source) if column not in TEXT_COLUMNS}
    missing.update({column: [""] for column in empty_as_missing})
    return pandas.read_csv(source, keep_default_na=False, na_values=missing)


# The columns of the evolution tables that are empty where there is nothing
# to say: a first being's parents, a living being's end.
_MISSING = {
    "pedigree": ("destruction_time", "mother", "father"),
    "events": ("mother", "father"),
}


def _read_table(source: str | os.PathLike[str] | IO[str], table: str) -> pandas.DataFrame:
    """A table the tool wrote, its empty numbers missing values of pandas'
    nullable integer type."""
    missing = _MISSING.get(table, ())
    frame = _read_csv(source, empty_as_missing=missing)
    for column in missing:
        if column in frame.columns:
            frame[column] = frame[column].astype("Int64")
    return frame


def read_stats(path: str | os.PathLike[str]) -> pandas.DataFrame:
    """One DataFrame from a stats CSV (``run --stats``), a merged sweep table
    (``merge``), or a sweep's folder (``sweep -o DIR``), which is
    :func:`quenvale.merge`: the rows ``quenvale-cli merge`` writes, with the
    same runs left out and a warning naming each. Empty script cells stay
    empty strings (native behaviour), not missing values."""
    path = pathlib.Path(_args.path("path", path))
    if path.is_dir():
        if not (path / "runs.csv").is_file():
            raise FileNotFoundError(f"{path}: not a sweep's folder (it has no runs.csv)")
        from .study import _merged

        return _merged(path, stacklevel=2)
    return _read_csv(path)
