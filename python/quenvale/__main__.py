"""python3 -m quenvale plot STATS_OR_DIR -o pop.png: a plot of a run's or a
sweep's stats for people who do not write Python; python3 -m quenvale tree
PEDIGREE.csv -o tree.nwk: a run's pedigree as a tree that tree tools read."""

import argparse
import io
import os
import sys
from typing import Optional, Sequence

from . import FileError, __version__, _quenvale, lineage, plot, read_stats
from .stats import _read_table

# The images -o writes, by the ending of its name.
_FORMATS = {".png": "png", ".svg": "svg", ".pdf": "pdf"}


def _fail(message: object) -> int:
    # One line, whatever the reason: the first of a longer message.
    print(f"python3 -m quenvale: {str(message).splitlines()[0] if str(message) else message}",
          file=sys.stderr)
    return 1


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m quenvale",
        description="Plots of the stats tables of Quenvale runs and sweeps.",
    )
    parser.add_argument("--version", action="version", version=f"quenvale {__version__}")
    commands = parser.add_subparsers(dest="command", required=True)
    drawing = commands.add_parser(
        "plot", help="plot a stats table, a merged sweep table or a sweep's folder"
    )
    drawing.add_argument("stats", metavar="STATS_OR_DIR",
                         help="a stats CSV, a merged table, or a sweep's folder")
    drawing.add_argument("-o", "--output", required=True, metavar="OUT.png",
                         help="the image to write: PNG, SVG or PDF, told by the ending of its "
                              "name (.png, .svg or .pdf)")
    drawing.add_argument("--what", choices=("population", "energy"), default="population",
                         help="population (with females dashed) or mean energy")
    drawing.add_argument("--by", metavar="COLUMN[,COLUMN]",
                         help="one line per group of runs with these values of a sweep's "
                              "columns (as script, or breeding,threshold): the mean over the "
                              "group's runs with its 95 %% band")
    drawing.add_argument("--y", metavar="COLUMN",
                         help="the column to plot, such as a measure (default: number_beings, "
                              "or mean_energy with --what energy)")
    tree = commands.add_parser(
        "tree", help="write a run's pedigree (run --pedigree) as a Newick tree"
    )
    tree.add_argument("pedigree", metavar="PEDIGREE.csv", help="a pedigree table")
    tree.add_argument("-o", "--output", required=True, metavar="TREE.nwk",
                      help="the Newick file to write")
    tree.add_argument("--line", choices=("mother", "father"), default="mother",
                      help="the tree through mothers (the default) or fathers")
    args = parser.parse_args(argv)
    if args.command == "tree":
        return _tree(args.pedigree, args.output, args.line)
    ending = os.path.splitext(args.output)[1].lower()
    if ending not in _FORMATS:
        return _fail(f"{args.output}: the image is PNG, SVG or PDF, told by the ending of its "
                     f"name: .png, .svg or .pdf")
    by = args.by.split(",") if args.by else None
    try:
        table = read_stats(args.stats)
    except (OSError, ValueError) as e:
        return _fail(e)
    try:
        if args.what == "energy" and args.y is None:
            figure = plot.energy(table, by=by)
        else:
            figure = plot.population(table, by=by, y=args.y or "number_beings")
    except ValueError as e:
        return _fail(f"{args.stats}: {e}")
    # Drawn in memory, then put in place as every file the tools write is.
    image = io.BytesIO()
    figure.savefig(image, format=_FORMATS[ending], dpi=100)
    try:
        _quenvale.replace_file(args.output, image.getvalue())
    except FileError as e:
        return _fail(e)
    return 0


def _tree(pedigree: str, output: str, line: str) -> int:
    try:
        text = lineage.newick(_read_table(pedigree, "pedigree"), line=line)
        _quenvale.replace_file(output, (text + "\n").encode())
    except (OSError, ValueError, KeyError, FileError) as e:
        print(f"python3 -m quenvale: {pedigree}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
