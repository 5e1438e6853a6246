"""Reading the stats tables the tool writes into pandas: one run's table, a
merged sweep table, or a sweep's folder, which is read as ``quenvale-cli
merge`` would gather it."""

from __future__ import annotations

import os
import pathlib
import warnings
from typing import TYPE_CHECKING

if TYPE_CHECKING:
    import pandas

# The columns that lead every row of a merged table: the run's parameters.
RUN_COLUMNS = ("run", "seed", "arena", "awake", "asleep", "script")


def _read_csv(path: str | os.PathLike[str]) -> pandas.DataFrame:
    import pandas

    return pandas.read_csv(path, keep_default_na=False, na_values=[])


def _sweep_folder(folder: pathlib.Path) -> pandas.DataFrame:
    import pandas

    runs = _read_csv(folder / "runs.csv")
    done = runs[runs["status"] == "done"]
    left = runs[runs["status"] != "done"]
    if len(left):
        warnings.warn(
            f"{folder}: {len(left)} of {len(runs)} runs are not done and are left out: "
            + ", ".join(str(r) for r in left["run"]),
            stacklevel=3,
        )
    tables = []
    for _, run in done.iterrows():
        stats = _read_csv(folder / f"run-{int(run['run']):04d}" / "stats.csv")
        for k, column in enumerate(RUN_COLUMNS):
            stats.insert(k, column, run[column])
        tables.append(stats)
    if not tables:
        return pandas.DataFrame(columns=list(RUN_COLUMNS))
    return pandas.concat(tables, ignore_index=True)


def read_stats(path: str | os.PathLike[str]) -> pandas.DataFrame:
    """One DataFrame from a stats CSV (``run --stats``), a merged sweep table
    (``merge``), or a sweep's folder (``sweep -o DIR``), whose done runs are
    gathered as ``merge`` gathers them: the run's parameters, then its stats
    columns, on every row. Empty script cells stay empty strings (native
    behaviour), not missing values."""
    path = pathlib.Path(os.fspath(path))
    if path.is_dir():
        if not (path / "runs.csv").is_file():
            raise FileNotFoundError(f"{path}: not a sweep's folder (it has no runs.csv)")
        return _sweep_folder(path)
    return _read_csv(path)
