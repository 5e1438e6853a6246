"""Quenvale from Python: worlds as objects, their land, beings and brains as
numpy arrays.

    import quenvale
    world = quenvale.World.new(seed=0)
    world.run(1440)
    world.save("day.qvs")

A world here is the same world that ``quenvale-cli`` and the desktop program
make, step and save: the same cycles, the same bytes.
"""

import io
import os
import sys

from . import _quenvale
from .errors import FileError, QuenvaleError, ScriptError, WorldError
from .stats import read_stats
from .study import merge, sweep

__all__ = [
    "World",
    "CheckReport",
    "check_script",
    "QuenvaleError",
    "WorldError",
    "FileError",
    "ScriptError",
    "ARENA_SIZES",
    "read_stats",
    "sweep",
    "merge",
    "plot",
    "__version__",
]

__version__ = _quenvale.version


def __getattr__(name):
    # The plots need matplotlib, which is only imported when they are used.
    if name == "plot":
        import importlib

        return importlib.import_module(".plot", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")

#: The arena sizes a world may take, largest first: 92, 68 and 50 slots.
ARENA_SIZES = tuple(_quenvale.arena_sizes)

#: The weather codes in words, from 0, as the desktop's readout of the world shows them.
WEATHER_NAMES = _quenvale.weather_names


#: The views a world can be drawn in, with their view bits, as ``render``
#: and ``record`` name them.
VIEWS = dict(_quenvale.views)


def _view_bits(view):
    try:
        return VIEWS[view]
    except (KeyError, TypeError):
        raise ValueError(
            f"{view!r} is not a view: it is meters, brain, terrain, map or all"
        ) from None


class _Progress:
    """A bar on standard error while a run goes on, as the tool draws it."""

    def __init__(self, stream):
        self.stream = stream
        self.shown = False

    def __call__(self, done, total):
        width = 30
        filled = width * done // total if total else width
        self.stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total} cycles")
        self.stream.flush()
        self.shown = True

    def finish(self):
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()


class CheckReport:
    """What a check of a behaviour script found, as ``quenvale-cli check``
    tells it: ``str(report)`` is the text the tool prints.

    ``ok`` is true for a clean script. For a faulty one, ``messages`` are
    (line, column, text) in the text as written, innermost first, and for a
    run that failed ``being`` and ``cycle`` say which and when. ``runs``,
    ``statements_most``, ``read`` and ``written`` tell what the runs did."""

    def __init__(self, path, found):
        self.path = path
        self.compiled = found["compiled"]
        self.ok = not found["failed"]
        self.messages = list(found["messages"])
        self.being = found["being"]
        self.cycle = found["cycle"]
        self.runs = found["runs"]
        self.statements_most = found["statements_most"]
        self.read = list(found["read"])
        self.written = list(found["written"])
        self._text = found["text"]

    def __str__(self):
        return self._text.rstrip("\n")

    def __repr__(self):
        state = "clean" if self.ok else f"{len(self.messages)} messages"
        return f"<quenvale.CheckReport {self.path}: {state}>"


def check_script(path, cycles=1440):
    """Checks a behaviour script as ``quenvale-cli check SCRIPT --cycles N``
    does, in a world of its own: the first start of seed 0 in the morning.
    Returns a :class:`CheckReport`."""
    path = os.fspath(path)
    return CheckReport(path, _quenvale.check_script(path, int(cycles)))


class World:
    """One world: an island, its beings and their brains.

    Make one with :meth:`new` or :meth:`open`. Several worlds may live at
    once; each is independent of the others, and two may run on two Python
    threads at the same time.
    """

    def __init__(self, core):
        self._core = core

    @classmethod
    def new(cls, seed=0, arena=ARENA_SIZES[0]):
        """The world of a first start grown from ``seed`` (0 to 4294967295),
        as ``quenvale-cli new --seed SEED --arena ARENA`` makes it."""
        if not 0 <= seed <= 0xFFFFFFFF:
            raise ValueError(f"seed is 0 to 4294967295, not {seed}")
        return cls(_quenvale.CoreWorld.new(seed, arena))

    @classmethod
    def open(cls, path, arena=ARENA_SIZES[0]):
        """The world saved in a simulation file, read as the Open command
        reads it: the land regrown, every brain empty."""
        return cls(_quenvale.CoreWorld.open(os.fspath(path), arena))

    def save(self, path):
        """Writes the world as a simulation file: the bytes the desktop's
        Save and ``quenvale-cli run -o`` write, through the same safe replace
        (an old file is replaced only once the new one is whole on disk)."""
        self._core.save(os.fspath(path))

    def load_script(self, path):
        """Loads a behaviour script as Open Script does; it then runs for
        every awake being in place of the native behaviour."""
        self._core.load_script(os.fspath(path))

    def check_script(self, path, cycles=1440):
        """Checks a behaviour script as ``quenvale-cli check SCRIPT --world
        W --cycles N`` does with this world saved as W: in a copy read from
        its saved text, so this world is left as it is. Returns a
        :class:`CheckReport`."""
        path = os.fspath(path)
        return CheckReport(path, self._core.check_script(path, int(cycles)))

    @property
    def script_loaded(self):
        """Whether a compiled script is in place (a run of it that fails
        drops it)."""
        return self._core.script_loaded

    def run(self, cycles, script=None, threads=None, progress=False, stats_every=None,
            brains=True):
        """Runs ``cycles`` cycles (simulated minutes) as ``quenvale-cli run``
        does: each cycle steps the brains, then the world.

        ``script``: a behaviour script to load first. ``threads``: how many
        threads sweep the brains (default: every core); the result is the same
        for any number. ``progress``: draw a bar on standard error. The run
        leaves Python free (the GIL is released) and stops at the end of a
        cycle on Ctrl-C.

        With ``stats_every=K``, returns the run's stats as a pandas DataFrame
        with the columns of ``quenvale-cli run --stats --every K``: a row at
        cycle 0, every K cycles and at the last; ``minute`` counts from the
        world's first day, so the tables of runs one after the other join up.
        Otherwise returns the world, so that calls can be chained.

        ``brains=False`` leaves the brains' sweeps out, most of a run's work:
        every draw is made and every other byte of the world comes out the
        same, but the brains no longer hold what the rule makes of them, so
        :meth:`brain` and the Brain view raise :class:`WorldError` from then
        on. A script that reads ``brain_value`` has them swept all the same.

        A script whose run fails is dropped and the beings go on natively to
        the end of the run, as in the tool; then :class:`ScriptError` is
        raised, placed where the failing run failed."""
        if cycles < 0:
            raise ValueError(f"cycles is 0 or more, not {cycles}")
        if stats_every is not None and stats_every < 1:
            raise ValueError(f"stats_every is 1 or more, not {stats_every}")
        if script is not None:
            self.load_script(script)
        bar = _Progress(sys.stderr) if progress else None
        try:
            table = self._core.run(int(cycles), int(threads or _quenvale.cores()),
                                   int(stats_every or 0), bar, bool(brains))
        finally:
            if bar is not None:
                bar.finish()
        if stats_every is None:
            return self
        import pandas

        return pandas.read_csv(io.StringIO(table))

    def beings_frame(self):
        """Every being as it stands, a row each, as a pandas DataFrame with
        the columns of ``quenvale-cli run --beings``: where it is, what it
        carries, its genes and its two rule triples. ``cycle`` counts the
        cycles this object has run."""
        import pandas

        return pandas.read_csv(io.StringIO(self._core.beings_table()))

    @property
    def cycles_run(self):
        """Cycles run since the world was made or opened."""
        return self._core.cycles_run

    def render(self, view="map"):
        """The view ``"map"``, ``"terrain"``, ``"brain"`` or ``"meters"`` (or
        ``"all"`` four, laid out as the desktop places its windows) as an
        (h, w, 3) array of red, green and blue bytes: pixel for pixel what
        ``quenvale-cli render`` draws of this world. The selected being is
        the one the Meters, Terrain and Brain views show."""
        return self._core.render(_view_bits(view))

    def record(self, path, view="map", every=60, cycles=1440, selected=None, scale=1,
               delay=100, progress=False):
        """Runs ``cycles`` cycles and records them as an animated GIF at
        ``path``, as ``quenvale-cli record`` does: a picture at cycle 0 and
        every ``every`` cycles after, each equal to what :meth:`render` draws
        then. ``selected``: the being every picture shows (default: the
        run's selection); ``scale``: pixels per pixel (1 to 16); ``delay``:
        milliseconds per picture (a multiple of 10). The world ends the run
        ``cycles`` further on, and they count in :attr:`cycles_run`. Returns
        the number of pictures.

        A loaded script whose run fails is dropped and the beings go on
        natively, as in :meth:`run`; the GIF is written all the same, then
        :class:`ScriptError` is raised."""
        if every < 1:
            raise ValueError(f"every is 1 or more, not {every}")
        if not 1 <= scale <= _quenvale.gif_scale_most:
            raise ValueError(f"scale is 1 to {_quenvale.gif_scale_most}, not {scale}")
        if delay < 10 or delay > 655350 or delay % 10:
            raise ValueError(f"delay is a multiple of 10 from 10 to 655350, not {delay}")
        bar = _Progress(sys.stderr) if progress else None
        try:
            return self._core.record(
                os.fspath(path), _view_bits(view), int(cycles), int(every),
                -1 if selected is None else int(selected), int(scale), int(delay) // 10, bar,
            )
        finally:
            if bar is not None:
                bar.finish()

    # The world's memory.

    @property
    def heights(self):
        """The land's height map, 256 × 256 bytes indexed [y, x]; heights
        below 128 are water. A view of the world's memory, not a copy."""
        return self._core.heights

    @property
    def beings(self):
        """Every being, as a numpy structured array with every field of its
        record in record order, then ``x`` and ``y``, its map cell."""
        return self._core.beings

    def brain(self, index):
        """The current state of being ``index``'s brain, 32 × 32 × 32 bytes
        indexed [z, y, x], as ``--brains-out`` lays it out: a view of the
        world's memory. It shows the brain of whichever being holds slot
        ``index`` after later runs."""
        return self._core.brain(int(index))

    @property
    def time(self):
        """The minute of the day, 0 to 1439."""
        return self._core.time

    @property
    def date(self):
        """The day, counted from the world's first start."""
        return self._core.date

    @property
    def weather(self):
        """The weather code, 0 to 6 (see ``WEATHER_NAMES``)."""
        return self._core.weather

    @property
    def selected(self):
        """The index of the selected being, or -1 when there is none."""
        return self._core.selected

    def select(self, index):
        """Selects being ``index``, as the Map window's click does."""
        self._core.select(int(index))

    @property
    def number_beings(self):
        return self._core.number_beings

    @property
    def max_beings(self):
        """The slots of the world's arena; the population stays below it."""
        return self._core.max_beings

    @property
    def errors(self):
        """The world's error list, as the Brain window would show it."""
        return self._core.errors

    def __repr__(self):
        return (
            f"<quenvale.World day {self.date} minute {self.time}, "
            f"{self.number_beings} beings of {self.max_beings} slots>"
        )
