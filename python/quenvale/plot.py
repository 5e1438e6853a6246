"""Plots of stats tables: population and mean energy over simulated time,
one line per run for a sweep's table. Each function returns a matplotlib
Figure; nothing is shown or saved unless the caller asks."""

from __future__ import annotations

import io
from typing import TYPE_CHECKING, Any, Iterator, Optional

from matplotlib.figure import Figure

from .stats import RUN_COLUMNS

if TYPE_CHECKING:
    import pandas
    from matplotlib.axes import Axes


class _Figure(Figure):
    """A figure that shows itself in a notebook, with or without pyplot."""

    def _repr_png_(self) -> bytes:
        image = io.BytesIO()
        self.savefig(image, format="png", dpi=100)
        return image.getvalue()

# Columns that tell runs apart in a merged sweep table: its run columns
# after the run's number.
_PARAMETERS = RUN_COLUMNS[1:]


def _days(df: pandas.DataFrame) -> pandas.Series:
    """Simulated time in days: the stats' minute of the world's life when
    the table has it, else the cycle of the run."""
    column = "minute" if "minute" in df.columns else "cycle"
    return df[column] / 1440.0


def _stats_needed(df: pandas.DataFrame, column: str) -> None:
    """Refuses in one line a table that is not a stats table: a runs table
    (runs.csv) or a being table has no rows over time to plot."""
    missing = [c for c in (column,) if c not in df.columns]
    if "cycle" not in df.columns and "minute" not in df.columns:
        missing.insert(0, "cycle")
    if missing:
        raise ValueError(
            f"not a stats table: it has no {' or '.join(missing)} column; plot a run's stats "
            "(run --stats), a merged table (merge) or a sweep's folder, not its runs.csv")


def _runs(df: pandas.DataFrame) -> Iterator[tuple[Optional[str], pandas.DataFrame]]:
    """(label, rows) for each run of the table; one unnamed run when the
    table has no run column."""
    if "run" not in df.columns:
        yield None, df
        return
    varying = [c for c in _PARAMETERS if c in df.columns and df[c].nunique(dropna=False) > 1]
    for run, rows in df.groupby("run", sort=True):
        first = rows.iloc[0]
        label = f"run {run}"
        if varying:
            label += ": " + ", ".join(f"{c} {_parameter_text(c, first[c])}" for c in varying)
        yield label, rows


def _parameter_text(column: str, value: Any) -> Any:
    # A run without a script follows native behaviour; its table leaves the
    # script empty.
    if column == "script" and (value == "" or value != value):  # NaN: read as missing
        return "native"
    return value


def _figure(title: str, ylabel: str) -> tuple[Figure, Axes]:
    figure = _Figure(figsize=(8, 4.5), layout="constrained")
    axes = figure.add_subplot()
    axes.set_title(title)
    axes.set_xlabel("simulated days")
    axes.set_ylabel(ylabel)
    axes.grid(True, alpha=0.3)
    return figure, axes


def population(df: pandas.DataFrame, females: bool = True) -> Figure:
    """The number of beings over time, with the number of females dashed
    in the same colour; one pair of lines per run."""
    _stats_needed(df, "number_beings")
    figure, axes = _figure("Population", "beings")
    for label, rows in _runs(df):
        days = _days(rows)
        (line,) = axes.plot(days, rows["number_beings"], label=label or "beings")
        if females and "females" in rows.columns:
            axes.plot(days, rows["females"], linestyle="--", color=line.get_color(),
                      label=None if label else "females")
    if axes.get_legend_handles_labels()[0]:
        axes.legend(fontsize="small")
    axes.set_ylim(bottom=0)
    return figure


def energy(df: pandas.DataFrame) -> Figure:
    """The mean energy of the living beings over time; one line per run."""
    _stats_needed(df, "mean_energy")
    figure, axes = _figure("Mean energy", "energy")
    for label, rows in _runs(df):
        axes.plot(_days(rows), rows["mean_energy"], label=label or "mean energy")
    if axes.get_legend_handles_labels()[0]:
        axes.legend(fontsize="small")
    axes.set_ylim(bottom=0)
    return figure
