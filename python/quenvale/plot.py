"""Plots of a run's tables: population and mean energy over simulated time,
one line per run for a sweep's table; the founder lines of a pedigree and
the gene frequencies of a gene table. Each function returns a matplotlib
Figure; nothing is shown or saved unless the caller asks."""

from __future__ import annotations

import io
from typing import TYPE_CHECKING, Any, Iterator, Optional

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
