"""Quenvale from Python: worlds as objects, their land, beings and brains as
numpy arrays.

    import quenvale
    with quenvale.World.new(seed=0) as world:
        stats = world.run(1440)      # a pandas DataFrame, a row every hour
        world.save("day.qvs")

A world here is the same world that ``quenvale-cli`` and the desktop program
make, step and save: the same cycles, the same bytes.
"""

from __future__ import annotations

import importlib
import importlib.util
import io
import os
import sys
import typing

try:
    from ._build import LAUNCHER as _LAUNCHER
    from ._build import PACKAGE as _BUILT_IN
    from ._build import PYTHON as _BUILT_FOR
    from ._build import PYTHON_VERSION as _BUILT_VERSION
except ImportError:  # the package's sources, not a build of them
    _LAUNCHER = _BUILT_IN = ""
    _BUILT_FOR, _BUILT_VERSION = "the Python it was built with", "3"


def _start_that_one() -> str:
    # The package in a build folder has a launcher beside it that starts the
    # right interpreter with the right path; an installed copy has none.
    here = os.path.realpath(os.path.dirname(__file__))
    if _LAUNCHER and here == os.path.realpath(_BUILT_IN) and os.access(_LAUNCHER, os.X_OK):
        return f"start that one ({_LAUNCHER} starts it with this package on its path)"
    return "start that one"


def _needs(package: str, user: str = "quenvale") -> None:
    """Refuses, in one clear ImportError, an interpreter that lacks a package
    the build's interpreter has, rather than letting the first array or
    table fail deep inside a call."""
    if importlib.util.find_spec(package) is not None:
        return
    if os.path.abspath(sys.executable) == os.path.abspath(_BUILT_FOR):
        advice = f"the one it was built for; install {package} (Debian's python3-{package})"
    else:
        advice = (f"but the package was built for {_BUILT_FOR}: {_start_that_one()}, "
                  f"or install {package} for this one")
    raise ImportError(
        f"{user} needs {package}, which this Python ({sys.executable}) cannot import, "
        + advice,
        name=package,
    )


_needs("numpy")
_needs("pandas")

try:
    from . import _quenvale
except ImportError as e:
    raise ImportError(
        f"quenvale's core module was built for {_BUILT_FOR} (Python {_BUILT_VERSION}) "
        f"and does not load in this Python ({sys.executable}, Python "
        f"{sys.version_info.major}.{sys.version_info.minor}): {_start_that_one()} ({e})",
        name="quenvale._quenvale",
    ) from None

import numpy
import numpy.typing

from . import _args, lineage
from .errors import FileError, QuenvaleError, ScriptError, WorldError
from .stats import _read_table, read_stats
from .study import merge, sweep

if typing.TYPE_CHECKING:
    import pandas

    from . import plot

__all__ = [
    "World",
    "CheckReport",
    "check_script",
    "QuenvaleError",
    "WorldError",
    "FileError",
    "ScriptError",
    "ARENA_SIZES",
    "WEATHER_NAMES",
    "VIEWS",
    "read_stats",
    "sweep",
    "merge",
    "plot",
    "lineage",
    "__version__",
]

#: The version of the core the package was built from, as ``quenvale-cli
#: --version`` tells it.
__version__: str = _quenvale.version


def __getattr__(name: str) -> typing.Any:
    # The plots need matplotlib, which is only imported when they are used.
    if name == "plot":
        _needs("matplotlib", "quenvale.plot")
        return importlib.import_module(".plot", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


#: The arena sizes a world may take, largest first: 92, 68 and 50 slots.
ARENA_SIZES: tuple[int, ...] = tuple(_quenvale.arena_sizes)

#: The weather codes in words, from 0, as the desktop's readout of the world shows them.
WEATHER_NAMES: tuple[str, ...] = tuple(_quenvale.weather_names)

#: The views a world can be drawn in, with their view bits, as ``render``
#: and ``record`` name them.
VIEWS: dict[str, int] = dict(_quenvale.views)

# The cadence of a run's stats rows when none is given: a simulated hour, as
# the tool's --every.
_STATS_EVERY = 60


def _view_bits(view: str) -> int:
    try:
        return VIEWS[view]
    except (KeyError, TypeError):
        raise ValueError(
            f"{view!r} is not a view: it is meters, brain, terrain, map or all"
        ) from None


def _arena(arena: object) -> int:
    return _args.one_of("arena", arena, ARENA_SIZES,
                        "6291456 (92 slots), 4718592 (68) or 3538944 (50)")


def _index(index: object) -> int:
    # A being's index; the core says which there are.
    return _args.whole("index", index, -(2**63), 2**63 - 1)


def _params(params: typing.Mapping[str, int]) -> list[tuple[str, int]]:
    """A script's parameters as the binding takes them, each checked."""
    if not isinstance(params, typing.Mapping):
        raise TypeError(f"params is a mapping of names to whole numbers, not {params!r}")
    checked = []
    for name, value in params.items():
        if not isinstance(name, str):
            raise TypeError(f"params: a parameter is named by a string, not {name!r}")
        checked.append((name, _args.whole(f"params[{name!r}]", value, -2**31, 2**31 - 1)))
    return checked


def _measures(measures: typing.Mapping[str, str]) -> list[tuple[str, str]]:
    if not isinstance(measures, typing.Mapping):
        raise TypeError(f"measures is a mapping of column names to expressions, not {measures!r}")
    checked = []
    for name, text in measures.items():
        if not isinstance(name, str):
            raise TypeError(f"measures: a measure is named by a string, not {name!r}")
        if not isinstance(text, str):
            raise TypeError(f"measures[{name!r}] is an expression as a string, such as "
                            f"'mean(energy)', not {text!r}")
        checked.append((name, text))
    return checked


class _Progress:
    """A bar on standard error while a run goes on, as the tool draws it."""

    def __init__(self, stream: typing.TextIO) -> None:
        self.stream = stream
        self.shown = False

    def __call__(self, done: int, total: int) -> None:
        width = 30
        filled = width * done // total if total else width
        self.stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total} cycles")
        self.stream.flush()
        self.shown = True

    def finish(self) -> None:
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()


class CheckReport:
    """What a check of a behaviour script found, as ``quenvale-cli check``
    tells it: ``str(report)`` is the text the tool prints.

    ``ok`` is true for a clean script. For a faulty one, ``messages`` are
    (line, column, text) in the text as written, innermost first, and for a
    run that failed ``being`` and ``cycle`` say which and when. ``runs``,
    ``statements_most``, ``read`` and ``written`` tell what the runs did;
    ``parameters`` are the script's own variables that a run reads before
    writing them, which ``World.run(params=...)`` may start elsewhere than
    at 0."""

    def __init__(self, path: str, found: dict[str, typing.Any]) -> None:
        self.path: str = path
        self.compiled: bool = found["compiled"]
        self.ok: bool = not found["failed"]
        self.messages: list[tuple[int, int, str]] = list(found["messages"])
        self.being: int = found["being"]
        self.cycle: int = found["cycle"]
        self.runs: int = found["runs"]
        self.statements_most: int = found["statements_most"]
        self.read: list[str] = list(found["read"])
        self.written: list[str] = list(found["written"])
        self.parameters: list[str] = list(found["parameters"])
        self._text: str = found["text"]

    def __str__(self) -> str:
        return self._text.rstrip("\n")

    def __repr__(self) -> str:
        state = "clean" if self.ok else f"{len(self.messages)} messages"
        return f"<quenvale.CheckReport {self.path}: {state}>"


def check_script(path: str | os.PathLike[str], cycles: int = 1440) -> CheckReport:
    """Checks a behaviour script as ``quenvale-cli check SCRIPT --cycles N``
    does, in a world of its own: the first start of seed 0 in the morning.
    Returns a :class:`CheckReport`."""
    path = _args.path("path", path)
    return CheckReport(path, _quenvale.check_script(path, _args.whole("cycles", cycles, 0)))


class World:
    """One world: an island, its beings and their brains.

    Make one with :meth:`new` or :meth:`open`, and :meth:`close` it (or use
    it in a ``with`` block) to let go of its memory at once. Several worlds
    may live at once; each is independent of the others, and two may run on
    two Python threads at the same time.

    One world serves one call at a time. While it runs or records on one
    thread (which leaves Python free), any call on it from another thread,
    a property read included, raises :class:`RuntimeError` naming the call
    that holds it; nothing a run computes can change. A closed world raises
    :class:`ValueError` on any use, as a closed file does.
    """

    def __init__(self, core: _quenvale.CoreWorld) -> None:
        self._core = core

    @classmethod
    def new(cls, seed: int = 0, arena: int = ARENA_SIZES[0],
            random: int | None = None) -> World:
        """The world of a first start grown from ``seed`` (0 to 4294967295),
        as ``quenvale-cli new --seed SEED --arena ARENA`` makes it. With
        ``random`` (0 to 4294967295), the generator is set from it once the
        island is grown and before the founders are placed, as ``new
        --random R`` does: worlds of one seed and different ``random`` share
        every height and differ in their founders and every draw after."""
        founders = _args.whole_or_none("random", random, 0)
        return cls(_quenvale.CoreWorld.new(_args.whole("seed", seed, 0), _arena(arena),
                                           -1 if founders is None else founders))

    @classmethod
    def open(cls, path: str | os.PathLike[str], arena: int = ARENA_SIZES[0]) -> World:
        """The world saved in a simulation file, read as the Open command
        reads it: the land regrown, every brain empty."""
        return cls(_quenvale.CoreWorld.open(_args.path("path", path), _arena(arena)))

    def close(self) -> None:
        """Lets go of the world and its memory. Arrays handed out before
        (:attr:`heights`, :meth:`brain`) keep the memory they show until
        they go. Closing a closed world does nothing; closing a world that
        runs on another thread raises :class:`RuntimeError`."""
        self._core.close()

    @property
    def closed(self) -> bool:
        """Whether the world was closed."""
        return self._core.closed

    def __enter__(self) -> World:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def save(self, path: str | os.PathLike[str]) -> None:
        """Writes the world as a simulation file: the bytes the desktop's
        Save and ``quenvale-cli run -o`` write, through the same safe replace
        (an old file is replaced only once the new one is whole on disk)."""
        self._core.save(_args.path("path", path))

    def load_script(self, path: str | os.PathLike[str]) -> None:
        """Loads a behaviour script as Open Script does; it then runs for
        every awake being in place of the native behaviour."""
        self._core.load_script(_args.path("path", path))

    def check_script(self, path: str | os.PathLike[str], cycles: int = 1440) -> CheckReport:
        """Checks a behaviour script as ``quenvale-cli check SCRIPT --world
        W --cycles N`` does with this world saved as W: in a copy read from
        its saved text, so this world is left as it is. Returns a
        :class:`CheckReport`."""
        path = _args.path("path", path)
        return CheckReport(path, self._core.check_script(path, _args.whole("cycles", cycles, 0)))

    @property
    def script_loaded(self) -> bool:
        """Whether a compiled script is in place (a run of it that fails
        drops it)."""
        return self._core.script_loaded

    def run(
        self,
        cycles: int,
        script: str | os.PathLike[str] | None = None,
        threads: int | None = None,
        progress: bool = False,
        stats_every: int = _STATS_EVERY,
        brains: bool = True,
        params: typing.Mapping[str, int] | None = None,
        measures: typing.Mapping[str, str] | None = None,
        stop: str | None = None,
        breeding: bool | None = None,
        random: int | None = None,
        pedigree: bool = False,
        events: bool = False,
        genes: bool = False,
    ) -> pandas.DataFrame:
        """Runs ``cycles`` cycles (simulated minutes) as ``quenvale-cli run``
        does: each cycle steps the brains, then the world. Returns the run's
        stats as a pandas DataFrame with the columns of ``quenvale-cli run
        --stats --every K``: a row at cycle 0, every ``stats_every`` cycles
        (default 60, a simulated hour, as the tool's ``--every``) and at the
        last; ``minute`` counts from the world's first day, so the tables of
        runs one after the other join up.

        ``script``: a behaviour script to load first. ``threads``: how many
        threads sweep the brains (default: every core); the result is the same
        for any number. ``progress``: draw a bar on standard error. The run
        leaves Python free (the GIL is released) and stops at the end of a
        cycle on Ctrl-C; the world is held for the whole run, so a call on it
        from another thread meanwhile raises :class:`RuntimeError`.

        ``brains=False`` leaves the brains' sweeps out, most of a run's work:
        every draw is made and every other byte of the world comes out the
        same, but the brains no longer hold what the rule makes of them, so
        :meth:`brain` and the Brain view raise :class:`WorldError` from then
        on. A script that reads ``brain_value`` has them swept all the same.

        ``pedigree=True`` keeps the world's pedigree from the start of this
        run, as ``quenvale-cli run --pedigree`` does: the living are numbered
        0, 1, 2, ... (see :attr:`ids`) and every later birth and death of the
        world is added, in this run and every run or recording after it;
        :meth:`pedigree` returns it. ``events=True`` and ``genes=True`` keep
        this run's rows of ``--events`` and ``--genes`` (the gene rows with
        the stats rows), which :meth:`events` and :meth:`genes` return with
        those of earlier runs that kept them; ``events`` starts the pedigree
        too, which names the parents.

        A script whose run fails is dropped and the beings go on natively to
        the end of the run, as in the tool; then :class:`ScriptError` is
        raised, placed where the failing run failed.

        What ``quenvale-cli run`` adds for experiments (``docs/experiments.md``):

        - ``params``: ``{"threshold": 2000}`` starts each named variable of
          the loaded script at its value instead of 0 in every run of it
          (``--set``); they stay set on that script until another is loaded
          or ``params`` is given again. Whole numbers only.
        - ``measures``: ``{"females": "count(where female == 1)"}`` adds a
          column to every row (``--measure``); a mean over no being is a
          missing value.
        - ``stop``: ``"number_beings == 0"`` ends the run at the first row
          where it holds (``--stop-when``); the table's ``attrs["stopped"]``
          is then that row's cycle, else None.
        - ``breeding``: True lets the script's awake females give birth by the
          rule of native behaviour, which a script otherwise replaces
          (``--breeding``); it stays as set for later runs of this world.
        - ``random``: sets the generator before the run (``--random``).

        A mistake in any of them raises :class:`ValueError` (or
        :class:`TypeError` for a value of the wrong type) naming it, before
        anything runs."""
        cycles = _args.whole("cycles", cycles, 0)
        every = _args.whole("stats_every", stats_every, 1)
        threads = _args.whole_or_none("threads", threads, 1)
        checked_params = None if params is None else _params(params)
        checked_measures = [] if measures is None else _measures(measures)
        if stop is not None and not isinstance(stop, str):
            raise TypeError(f"stop is a condition as a string, such as 'number_beings == 0', "
                            f"not {stop!r}")
        if breeding is not None and not isinstance(breeding, bool):
            raise TypeError(f"breeding is True or False, not {breeding!r}")
        generator = _args.whole_or_none("random", random, 0)
        kept = (_args.flag("pedigree", pedigree), _args.flag("events", events),
                _args.flag("genes", genes))
        if script is not None:
            self.load_script(script)
        bar = _Progress(sys.stderr) if progress else None
        try:
            table, stopped = self._core.run(
                cycles, threads or _quenvale.cores(), every, bar, bool(brains), checked_params,
                checked_measures, stop or "", breeding, -1 if generator is None else generator,
                *kept)
        finally:
            if bar is not None:
                bar.finish()
        import pandas

        frame = pandas.read_csv(io.StringIO(table))
        frame.attrs["stopped"] = None if stopped < 0 else stopped
        return frame

    def beings_frame(self) -> pandas.DataFrame:
        """Every being as it stands, a row each, as a pandas DataFrame with
        the columns of ``quenvale-cli run --beings``: where it is, what it
        carries, its genes and its two rule triples. ``cycle`` counts the
        cycles this object has run."""
        import pandas

        return pandas.read_csv(io.StringIO(self._core.beings_table()))

    def pedigree(self) -> pandas.DataFrame:
        """The pedigree kept since the first run with ``pedigree=True`` (or
        ``events=True``), as a pandas DataFrame with the columns of
        ``quenvale-cli run --pedigree``: ``id``, ``ancestor_list``
        (``[none]`` for a being present at the start, else ``[MOTHER,FATHER]``),
        ``origin_time``, ``destruction_time`` (missing while it lives),
        ``mother``, ``father`` (missing for the first beings), ``generation``,
        ``genes`` and ``female``: a row for every being, in number order.
        :mod:`quenvale.lineage` reads it. Raises :class:`WorldError` when no
        pedigree is kept."""
        return _read_table(io.StringIO(self._core.pedigree_table()), "pedigree")

    def events(self) -> pandas.DataFrame:
        """The births and deaths of the runs with ``events=True``, a row each
        as it happened, as a pandas DataFrame with the columns of
        ``quenvale-cli run --events``: ``cycle`` (of its run), ``minute``,
        ``event`` (``birth`` or ``death``), ``id``, ``being`` (its index
        then), ``mother``, ``father``, ``x``, ``y`` (its cell), ``energy`` and
        ``genes``."""
        return _read_table(io.StringIO(self._core.events_table()), "events")

    def genes(self) -> pandas.DataFrame:
        """The gene rows of the runs with ``genes=True``, as a pandas
        DataFrame with the columns of ``quenvale-cli run --genes``: ``cycle``,
        ``minute``, ``gene`` (0 to 7), ``value`` (0 to 3) and ``count``, the
        living that carry it, at every stats row. :func:`quenvale.plot.genes`
        draws it."""
        return _read_table(io.StringIO(self._core.genes_table()), "genes")

    @property
    def ids(self) -> numpy.typing.NDArray[numpy.int64]:
        """The numbers of the living beings, in index order (a copy). They
        count from the start of the pedigree, or, while none is kept, from
        when the world was made or opened; sorted by number, the living are
        the living in index order."""
        return self._core.ids

    @property
    def cycles_run(self) -> int:
        """Cycles run since the world was made or opened."""
        return self._core.cycles_run

    def render(self, view: str = "map") -> numpy.typing.NDArray[numpy.uint8]:
        """The view ``"map"``, ``"terrain"``, ``"brain"`` or ``"meters"`` (or
        ``"all"`` four, laid out as the desktop places its windows) as an
        (h, w, 3) array of red, green and blue bytes: pixel for pixel what
        ``quenvale-cli render`` draws of this world. The selected being is
        the one the Meters, Terrain and Brain views show."""
        return self._core.render(_view_bits(view))

    def record(
        self,
        path: str | os.PathLike[str],
        view: str = "map",
        every: int = 60,
        cycles: int = 1440,
        selected: int | None = None,
        scale: int = 1,
        delay: int = 100,
        progress: bool = False,
    ) -> int:
        """Runs ``cycles`` cycles and records them as an animated GIF at
        ``path``, as ``quenvale-cli record`` does: a picture at cycle 0 and
        every ``every`` cycles after, each equal to what :meth:`render` draws
        then. ``selected``: the being every picture shows (default: the
        run's selection); ``scale``: pixels per pixel (1 to 16); ``delay``:
        milliseconds per picture (a multiple of 10). The world ends the run
        ``cycles`` further on, and they count in :attr:`cycles_run`. Returns
        the number of pictures. Like :meth:`run`, it holds the world while
        it records.

        A loaded script whose run fails is dropped and the beings go on
        natively, as in :meth:`run`; the GIF is written all the same, then
        :class:`ScriptError` is raised."""
        path = _args.path("path", path)
        views = _view_bits(view)
        cycles = _args.whole("cycles", cycles, 0)
        every = _args.whole("every", every, 1)
        chosen = _args.whole_or_none("selected", selected, 0)
        scale = _args.whole("scale", scale, 1, _quenvale.gif_scale_most)
        delay = _args.whole("delay", delay, 10, 655350, step=10)
        bar = _Progress(sys.stderr) if progress else None
        try:
            return self._core.record(path, views, cycles, every, -1 if chosen is None else chosen,
                                     scale, delay // 10, bar)
        finally:
            if bar is not None:
                bar.finish()

    # The world's memory.

    @property
    def heights(self) -> numpy.typing.NDArray[numpy.uint8]:
        """The land's height map, 256 × 256 bytes indexed [y, x]; heights
        below 128 are water. A read-only view of the world's memory, not a
        copy; the land never changes once grown."""
        return self._core.heights

    @property
    def beings(self) -> numpy.typing.NDArray[numpy.void]:
        """Every being, as a numpy structured array with every field of its
        record in record order, then ``x`` and ``y``, its map cell. A copy:
        it stays as it was when asked for."""
        return self._core.beings

    def brain(self, index: int) -> numpy.typing.NDArray[numpy.uint8]:
        """The current state of being ``index``'s brain, 32 × 32 × 32 bytes
        indexed [z, y, x], as ``--brains-out`` lays it out: a read-only view
        of the world's memory. It shows the brain of whichever being holds
        slot ``index`` after later runs; read while a run goes on in another
        thread, it shows cells being stepped, some of one cycle and some of
        the next, so copy it once the run has returned."""
        return self._core.brain(_index(index))

    @property
    def time(self) -> int:
        """The minute of the day, 0 to 1439."""
        return self._core.time

    @property
    def date(self) -> int:
        """The day, counted from the world's first start."""
        return self._core.date

    @property
    def weather(self) -> int:
        """The weather code, 0 to 6 (see ``WEATHER_NAMES``)."""
        return self._core.weather

    @property
    def selected(self) -> int:
        """The index of the selected being, or -1 when there is none."""
        return self._core.selected

    def select(self, index: int) -> None:
        """Selects being ``index``, as the Map window's click does."""
        self._core.select(_index(index))

    @property
    def number_beings(self) -> int:
        """The number of living beings."""
        return self._core.number_beings

    @property
    def max_beings(self) -> int:
        """The slots of the world's arena; the population stays below it."""
        return self._core.max_beings

    @property
    def errors(self) -> list[str]:
        """The world's error list, as the Brain window would show it."""
        return self._core.errors

    def __repr__(self) -> str:
        if self.closed:
            return "<quenvale.World closed>"
        try:
            return (
                f"<quenvale.World day {self.date} minute {self.time}, "
                f"{self.number_beings} beings of {self.max_beings} slots>"
            )
        except RuntimeError:  # a call on another thread holds it
            return "<quenvale.World in use>"
