"""Plots of a run's tables: population, mean energy or any column over
simulated time, one line per run for a sweep's table, or with ``by=`` one
line per group of runs, the mean over its runs with a 95 % band; the founder
lines of a pedigree and the gene frequencies of a gene table. Each function
returns a matplotlib Figure; nothing is shown or saved unless the caller
asks."""

from __future__ import annotations

import io
import math
from typing import TYPE_CHECKING, Any, Iterator, Optional, Sequence, Union

from matplotlib import colormaps
from matplotlib.figure import Figure

from . import _args
from . import lineage as _lineage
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

# Columns that tell runs apart in a merged sweep table, besides the run's
# number: those every plan has, those a plan may add, and, in a merged
# table, every column before the stats' own.
_PARAMETERS = RUN_COLUMNS[1:] + ("start", "random", "breeding")

# The most lines that get colours of their own: tab20's, the dark half
# first, so that up to ten lines get tab10's colours.
_DISTINCT = 20


def _colours(count: int) -> list[Any]:
    """A colour for each of ``count`` lines: distinct ones for up to 20, then
    steps along a continuous map."""
    if count <= _DISTINCT:
        table = colormaps["tab20"].colors
        return [table[k] for k in (list(range(0, 20, 2)) + list(range(1, 20, 2)))[:count]]
    wheel = colormaps["viridis"]
    return [wheel(k / max(count - 1, 1)) for k in range(count)]


def _columns_text(df: pandas.DataFrame) -> str:
    return ", ".join(str(c) for c in df.columns) or "none"


def _need(df: pandas.DataFrame, column: str, why: str) -> None:
    """Refuses, in one line, a table without a column the plot needs."""
    if column not in df.columns:
        raise ValueError(f"the table has no column {column!r} {why}: its columns are "
                         f"{_columns_text(df)}")


def _time_column(df: pandas.DataFrame, column: str = "number_beings") -> str:
    """The column of simulated time; a table without one, or without
    `column`, is refused as not a stats table."""
    for time in ("minute", "cycle"):
        if time in df.columns:
            return time
    _stats_needed(df, column)
    return "cycle"  # not reached: the table has no time to plot against


def _days(df: pandas.DataFrame) -> pandas.Series:
    """Simulated time in days: the stats' minute of the world's life when
    the table has it, else the cycle of the run."""
    return df[_time_column(df)] / 1440.0


def _parameters(df: pandas.DataFrame) -> list[str]:
    """The columns of the table that tell its runs apart."""
    before: list[str] = []
    if "cycle" in df.columns:
        before = [str(c) for c in df.columns[: list(df.columns).index("cycle")]]
    names = [c for c in df.columns if c in _PARAMETERS or c in before]
    return [c for c in names if c != "run"]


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
    varying = [c for c in _parameters(df) if df[c].nunique(dropna=False) > 1]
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


def _legend(axes: Axes, title: Optional[str] = None) -> None:
    """The legend beside the axes, where it covers no line."""
    if axes.get_legend_handles_labels()[0]:
        axes.legend(fontsize="small", title=title, loc="upper left", bbox_to_anchor=(1.01, 1.0),
                    borderaxespad=0.0)


# Two-sided 95 % quantiles of Student's t for 1 to 30 degrees of freedom.
_T95 = (12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179,
        2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064,
        2.060, 2.056, 2.052, 2.048, 2.045, 2.042)


def _t95(freedom: int) -> float:
    """The 97.5 % quantile of Student's t: from the table, and beyond it by
    the Cornish-Fisher series about the normal's 1.96."""
    if freedom <= len(_T95):
        return _T95[freedom - 1]
    z = 1.959964
    return z + (z**3 + z) / (4 * freedom) + (5 * z**5 + 16 * z**3 + 3 * z) / (96 * freedom**2)


def _by_columns(df: pandas.DataFrame, by: Union[str, Sequence[str]]) -> list[str]:
    columns = [by] if isinstance(by, str) else list(by)
    if not columns:
        raise ValueError("by names no column: give one, as by='script'")
    for column in columns:
        _need(df, column, "to group the runs by")
    return columns


def _grouper(columns: list[str]) -> Union[str, list[str]]:
    # One column by its name, so that a group's key is its value alone.
    return columns[0] if len(columns) == 1 else columns


def _group_label(columns: list[str], values: Any) -> str:
    if not isinstance(values, tuple):
        values = (values,)
    shown = [_parameter_text(c, v) for c, v in zip(columns, values)]
    if len(columns) == 1:
        return str(shown[0])
    return ", ".join(f"{c} {v}" for c, v in zip(columns, shown))


def group_means(df: pandas.DataFrame, by: Union[str, Sequence[str]],
                y: str = "number_beings") -> pandas.DataFrame:
    """The mean of ``y`` over the runs of each group of ``by`` at every
    simulated time, with the half width of its 95 % confidence band (the
    standard error times Student's t for the runs there): a DataFrame with
    the columns of ``by``, ``days``, ``mean``, ``half_width`` and ``runs``.
    A run that stopped early counts with its last row from then on, to the
    last time of the table, so that an extinct population stays at 0 rather
    than dropping out of the mean.
    This is what the grouped plots draw."""
    import pandas

    columns = _by_columns(df, by)
    _need(df, y, "to plot")
    days = _days(df)
    table = df.assign(_days=days)
    if "run" not in table.columns:
        table = table.assign(run=0)
    # Every group on the times of the whole table, so that one whose runs
    # all stopped early still reaches the end.
    grid = sorted(set(table["_days"]))
    out = []
    for values, rows in table.groupby(_grouper(columns), sort=True, dropna=False):
        runs = {}
        for run, one in rows.groupby("run", sort=True):
            runs[run] = pandas.Series(one[y].to_numpy(dtype=float), index=one["_days"].to_numpy())
        frame = pandas.DataFrame(index=grid)
        for run, series in runs.items():
            column = series.reindex(grid)
            later = [x > series.index.max() for x in grid]
            column[later] = series.iloc[-1]
            frame[run] = column
        count = frame.count(axis=1)
        mean = frame.mean(axis=1)
        spread = frame.std(axis=1, ddof=1)
        half = [
            _t95(int(n) - 1) * s / math.sqrt(n) if n >= 2 else float("nan")
            for n, s in zip(count, spread)
        ]
        group = pandas.DataFrame({"days": grid, "mean": mean.to_numpy(), "half_width": half,
                                  "runs": count.to_numpy()})
        for column, value in zip(columns, values if isinstance(values, tuple) else (values,)):
            group[column] = value
        out.append(group[columns + ["days", "mean", "half_width", "runs"]])
    return pandas.concat(out, ignore_index=True)


def _grouped(df: pandas.DataFrame, by: Union[str, Sequence[str]], y: str, title: str,
             ylabel: str) -> Figure:
    columns = _by_columns(df, by)
    means = group_means(df, columns, y)
    groups = list(means.groupby(_grouper(columns), sort=True, dropna=False))
    figure, axes = _figure(title, ylabel)
    for (values, rows), colour in zip(groups, _colours(len(groups))):
        label = _group_label(columns, values)
        runs = int(rows["runs"].max())
        axes.plot(rows["days"], rows["mean"], color=colour, lw=2,
                  label=f"{label} ({runs} run{'s' if runs != 1 else ''})")
        axes.fill_between(rows["days"], rows["mean"] - rows["half_width"],
                          rows["mean"] + rows["half_width"], color=colour, alpha=0.2, lw=0)
    _legend(axes, ", ".join(columns) + ": mean, 95 % band")
    axes.set_ylim(bottom=0)
    return figure


def population(df: pandas.DataFrame, females: bool = True,
               by: Union[str, Sequence[str], None] = None, y: str = "number_beings") -> Figure:
    """The number of beings over time, with the number of females dashed
    in the same colour; one pair of lines per run, each run its own colour
    (distinct for up to 20), the legend beside the axes.

    ``by``: a column, or columns, of a sweep's table (``"script"``,
    ``["breeding", "threshold"]``): one line per group of runs, the mean
    over its runs at each time, with a band of 95 % confidence about it
    (see :func:`group_means`). ``y``: another column to plot in place of
    the population, such as a measure. A table without a column the plot
    needs raises one :class:`ValueError` naming it."""
    _time_column(df, y)
    _need(df, y, "to plot")
    if by is not None:
        return _grouped(df, by, y, "Population" if y == "number_beings" else y,
                        "beings" if y == "number_beings" else y)
    figure, axes = _figure("Population" if y == "number_beings" else y,
                           "beings" if y == "number_beings" else y)
    runs = list(_runs(df))
    for (label, rows), colour in zip(runs, _colours(len(runs))):
        days = _days(rows)
        name = "beings" if y == "number_beings" else y
        (line,) = axes.plot(days, rows[y], label=label or name, color=colour)
        if females and y == "number_beings" and "females" in rows.columns:
            axes.plot(days, rows["females"], linestyle="--", color=line.get_color(),
                      label=None if label else "females")
    _legend(axes)
    axes.set_ylim(bottom=0)
    return figure


def energy(df: pandas.DataFrame, by: Union[str, Sequence[str], None] = None) -> Figure:
    """The mean energy of the living beings over time; one line per run, or
    with ``by`` one line per group of runs with its 95 % band, as
    :func:`population` draws them."""
    _time_column(df, "mean_energy")
    _need(df, "mean_energy", "to plot")
    if by is not None:
        return _grouped(df, by, "mean_energy", "Mean energy", "energy")
    figure, axes = _figure("Mean energy", "energy")
    runs = list(_runs(df))
    for (label, rows), colour in zip(runs, _colours(len(runs))):
        axes.plot(_days(rows), rows["mean_energy"], label=label or "mean energy", color=colour)
    _legend(axes)
    axes.set_ylim(bottom=0)
    return figure


def _one_run(df: pandas.DataFrame, what: str) -> pandas.DataFrame:
    if "run" in df.columns and df["run"].nunique() > 1:
        raise ValueError(f"the {what} holds several runs: plot one run's rows, as df[df.run == 0]")
    return df


def lineages(ped: pandas.DataFrame, until: Optional[int] = None, shown: int = 10) -> Figure:
    """The share of the living population that descends, through mothers,
    from each founder, over time: a stacked area for each founder line
    (a Muller-style plot of the pedigree of one run), stepping where a being
    is born or removed. The ``shown`` lines (default 10) with the most living
    at the end have a colour and a legend entry with that count, every other
    line is grey. ``until``: the minute to draw to (default: the last birth
    or death of the table), as the run's last stats ``minute``."""
    import numpy

    ped = _one_run(ped, "pedigree")
    shown = _args.whole("shown", shown, 0)
    ids = _lineage._ids(ped)
    mothers = _lineage._parents(ped, "mother")
    founder = {i: _lineage._line_of(mothers, i)[-1] for i in ids}
    born = [int(t) for t in ped["origin_time"]]
    gone = [None if _lineage._missing(t) else int(t) for t in ped["destruction_time"]]
    times = sorted(set(born) | {t for t in gone if t is not None})
    last = max(times) if times else 0
    if until is not None:
        last = max(last, _args.whole("until", until, 0))
    founders = sorted(set(founder.values()))
    column = {f: k for k, f in enumerate(founders)}
    # The living of each line from each time on: a birth adds one and a
    # removal takes one away at the minute it falls in.
    change = numpy.zeros((len(times), len(founders)))
    at = {t: k for k, t in enumerate(times)}
    for i, b, g in zip(ids, born, gone):
        change[at[b], column[founder[i]]] += 1
        if g is not None:
            change[at[g], column[founder[i]]] -= 1
    living = numpy.cumsum(change, axis=0)
    total = living.sum(axis=1, keepdims=True)
    share = numpy.divide(living, total, out=numpy.zeros_like(living), where=total > 0)

    figure = _Figure(figsize=(8, 4.5), layout="constrained")
    axes = figure.add_subplot()
    axes.set_title("Founder lines (through mothers)")
    axes.set_xlabel("simulated days")
    axes.set_ylabel("share of the living")
    axes.set_ylim(0, 1)
    if not times:
        return figure
    # Steps: each share holds from its time to the next.
    ends = times[1:] + [last]
    x = numpy.array([v for t, e in zip(times, ends) for v in (t, e)], dtype=float) / 1440.0
    y = numpy.repeat(share, 2, axis=0).T
    final = living[-1]
    largest = sorted((f for f in founders if final[column[f]] > 0),
                     key=lambda f: (-final[column[f]], f))[:shown]
    colours = _distinct_colours(len(largest))
    greys = ("0.85", "0.75")
    fills = [colours[largest.index(f)] if f in largest else greys[k % 2]
             for k, f in enumerate(founders)]
    areas = axes.stackplot(x, y, colors=fills, linewidth=0)
    axes.set_xlim(x[0], x[-1])
    handles = [areas[column[f]] for f in largest]
    labels = [f"founder {f}: {int(final[column[f]])}" for f in largest]
    if len(largest) < len(founders):
        handles.append(areas[next(column[f] for f in founders if f not in largest)])
        labels.append("other lines")
    axes.legend(handles, labels, loc="upper left", bbox_to_anchor=(1.01, 1), fontsize="small",
                title="living at the end", frameon=False)
    return figure


def _distinct_colours(count: int) -> list[Any]:
    from matplotlib import colormaps

    table = colormaps["tab20" if count > 10 else "tab10"]
    return [table(k % table.N) for k in range(count)]


def genes(table: pandas.DataFrame) -> Figure:
    """The frequency of each value of each gene among the living over time,
    from a gene table (``run --genes``, :meth:`quenvale.World.genes`, or
    ``merge --table genes``, whose runs are pooled): a panel for each of the
    eight genes, a line for each value 0 to 3."""
    for needed in ("minute", "gene", "value", "count"):
        if needed not in table.columns:
            raise ValueError(f"a gene table has a {needed} column; this table has none")
    pooled = table.groupby(["minute", "gene", "value"], as_index=False)["count"].sum()
    figure = _Figure(figsize=(10, 5), layout="constrained")
    panels = figure.subplots(2, 4, sharex=True, sharey=True)
    figure.suptitle("Gene frequencies")
    colours = ["#1b9e77", "#d95f02", "#7570b3", "#e7298a"]
    for gene in range(8):
        axes = panels[gene // 4][gene % 4]
        rows = pooled[pooled["gene"] == gene]
        totals = rows.groupby("minute")["count"].transform("sum")
        share = rows["count"] / totals.where(totals > 0)
        for value in range(4):
            mask = rows["value"] == value
            axes.plot(rows["minute"][mask] / 1440.0, share[mask], color=colours[value],
                      label=f"value {value}")
        axes.set_title(f"gene {gene}", fontsize="medium")
        axes.set_ylim(0, 1)
        axes.grid(True, alpha=0.3)
        if gene // 4 == 1:
            axes.set_xlabel("simulated days")
        if gene % 4 == 0:
            axes.set_ylabel("share of the living")
    panels[0][3].legend(loc="upper left", bbox_to_anchor=(1.02, 1), fontsize="small",
                        frameon=False)
    return figure
