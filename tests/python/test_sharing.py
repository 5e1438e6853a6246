"""A world shared between threads serves one call at a time, and a closed
world serves none."""

import gc
import threading
import time

import numpy as np
import pytest

import quenvale
from conftest import EXAMPLES, ran

# Long enough, with the brains swept on one thread, that the main thread's
# calls all fall inside the run.
LONG_RUN = 7 * 1440


def every_call(world, tmp_path):
    """A call through World for every method and property of the core world,
    by the core's name, which is the name a refusal gives."""
    script = EXAMPLES / "seek_grassland.qs"
    calls = {
        "save": lambda: world.save(tmp_path / "during.qvs"),
        "load_script": lambda: world.load_script(script),
        "script_loaded": lambda: world.script_loaded,
        "run": lambda: world.run(10),
        "beings_table": world.beings_frame,
        "check_script": lambda: world.check_script(script, cycles=10),
        "cycles_run": lambda: world.cycles_run,
        "render": lambda: world.render("map"),
        "record": lambda: world.record(tmp_path / "during.gif", cycles=10, every=5),
        "heights": lambda: world.heights,
        "brain": lambda: world.brain(0),
        "beings": lambda: world.beings,
        "select": lambda: world.select(1),
        "selected": lambda: world.selected,
        "time": lambda: world.time,
        "date": lambda: world.date,
        "weather": lambda: world.weather,
        "number_beings": lambda: world.number_beings,
        "max_beings": lambda: world.max_beings,
        "errors": lambda: world.errors,
        "pedigree_table": world.pedigree,
        "events_table": world.events,
        "genes_table": world.genes,
        "ids": lambda: world.ids,
        "close": world.close,
    }
    # Every name the core world has, so that a new one is tried here too;
    # `closed` and the two makers are the guard's own business.
    names = {n for n in dir(quenvale._quenvale.CoreWorld) if not n.startswith("_")}
    assert names - {"closed", "new", "open"} == set(calls)
    return calls


def test_calls_during_a_run_on_another_thread_are_refused_and_change_nothing(
        tmp_path, seed_file):
    world = quenvale.World.open(seed_file)
    calls = every_call(world, tmp_path)
    failed = []

    def run():
        try:
            world.run(LONG_RUN, threads=1)
        except BaseException as e:  # told to the main thread below
            failed.append(e)

    runner = threading.Thread(target=run)
    runner.start()
    try:
        deadline = time.monotonic() + 60
        while True:  # until the run holds the world
            try:
                world.time
            except RuntimeError:
                break
            assert runner.is_alive() and time.monotonic() < deadline, "the run never held it"
        for name, call in calls.items():
            with pytest.raises(RuntimeError,
                               match=f"^{name}: the world is busy with run on another thread"):
                call()
        assert runner.is_alive(), "the run ended before the calls were all made"
        assert repr(world) == "<quenvale.World in use>"
    finally:
        runner.join()
    assert not failed
    assert not (tmp_path / "during.qvs").exists() and not (tmp_path / "during.gif").exists()
    # The world is free again, and came out as a run that nobody disturbed.
    assert world.cycles_run == LONG_RUN
    world.save(tmp_path / "disturbed.qvs")
    ran(seed_file, LONG_RUN, brains=False).save(tmp_path / "alone.qvs")
    assert (tmp_path / "disturbed.qvs").read_bytes() == (tmp_path / "alone.qvs").read_bytes()


def test_a_closed_world_refuses_every_use_and_its_arrays_keep_their_memory(
        tmp_path, seed_file):
    with quenvale.World.open(seed_file) as world:
        world.run(30)
        heights, brain = world.heights, world.brain(2)
        kept = heights.copy(), brain.copy()
        assert not world.closed
    assert world.closed
    world.close()  # again: nothing to do
    for name, call in every_call(world, tmp_path).items():
        if name == "close":
            continue
        with pytest.raises(ValueError, match=f"^{name}: the world is closed"):
            call()
    assert repr(world) == "<quenvale.World closed>"
    # The arrays handed out hold the world's memory until they go.
    del world
    gc.collect()
    quenvale.World.new(seed=9).run(5)  # memory freed too soon would be reused here
    assert np.array_equal(heights, kept[0]) and np.array_equal(brain, kept[1])

    with pytest.raises(KeyError):
        with quenvale.World.new() as world:
            raise KeyError("an error in the block")
    assert world.closed
