"""Worlds from Python against the command-line tool's own bytes."""

import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import quenvale
from conftest import EXAMPLES, ran


def read(path):
    return path.read_bytes()


@pytest.mark.parametrize("seed,arena", [(0, 6291456), (5, 6291456), (77, 3538944)])
def test_new_and_save_give_the_tools_bytes(tmp_path, cli, seed, arena):
    cli("new", "--seed", seed, "--arena", arena, "-o", tmp_path / "tool.qvs")
    world = quenvale.World.new(seed=seed, arena=arena)
    world.save(tmp_path / "py.qvs")
    assert read(tmp_path / "py.qvs") == read(tmp_path / "tool.qvs")
    assert world.max_beings == {6291456: 92, 3538944: 50}[arena]


@pytest.mark.parametrize("script", [None, "seek_grassland.qs", "brain_hunger.qs"])
def test_open_run_save_give_the_tools_bytes(tmp_path, cli, seed_file, script):
    args = ["run", seed_file, "--cycles", 900, "-o", tmp_path / "tool.qvs"]
    if script:
        args += ["--script", EXAMPLES / script]
    cli(*args)
    world = quenvale.World.open(seed_file)
    world.run(900, script=EXAMPLES / script if script else None)
    world.save(tmp_path / "py.qvs")
    assert read(tmp_path / "py.qvs") == read(tmp_path / "tool.qvs")
    assert (world.date, world.time) == (0, 901)


def test_a_run_in_pieces_equals_one_run(tmp_path, seed_file):
    whole = ran(seed_file, 500)
    pieces = quenvale.World.open(seed_file)
    for cycles in (1, 0, 199, 300):
        pieces.run(cycles, threads=3)
    whole.save(tmp_path / "whole.qvs")
    pieces.save(tmp_path / "pieces.qvs")
    assert read(tmp_path / "whole.qvs") == read(tmp_path / "pieces.qvs")
    assert np.array_equal(whole.brain(3), pieces.brain(3))


def test_brains_are_the_tools_brains_out(tmp_path, cli, seed_file):
    cli("run", seed_file, "--cycles", 120, "--brains-out", tmp_path / "brains",
        "-o", tmp_path / "end.qvs")
    dumped = np.frombuffer(read(tmp_path / "brains"), np.uint8).reshape(-1, 2, 32, 32, 32)
    world = ran(seed_file, 120)
    assert len(dumped) == world.number_beings
    for i in range(world.number_beings):
        assert np.array_equal(world.brain(i), dumped[i, 0])
    # Indexed [z, y, x]: cell (x, y, z) is byte x + 32 y + 1024 z.
    flat = read(tmp_path / "brains")
    assert world.brain(2)[5, 7, 9] == flat[2 * 65536 + 9 + 32 * 7 + 1024 * 5]
    with pytest.raises(IndexError, match="there is no being"):
        world.brain(world.number_beings)


def test_a_run_without_brains_is_the_same_world_with_its_brains_unreadable(tmp_path, seed_file):
    swept = quenvale.World.open(seed_file).run(600, stats_every=60)
    world = quenvale.World.open(seed_file)
    unswept = world.run(600, stats_every=60, brains=False)
    assert unswept.equals(swept)
    world.save(tmp_path / "unswept.qvs")
    full = ran(seed_file, 600)
    full.save(tmp_path / "swept.qvs")
    assert read(tmp_path / "unswept.qvs") == read(tmp_path / "swept.qvs")
    assert world.render("map").tobytes() == full.render("map").tobytes()
    # The brains hold stirred cells, not what the rule made of them, so
    # asking for one is refused; a later run that sweeps does not mend them.
    world.run(10)
    for ask in (lambda: world.brain(0), lambda: world.render("brain"),
                lambda: world.render("all"),
                lambda: world.record(tmp_path / "b.gif", view="brain", cycles=10)):
        with pytest.raises(quenvale.WorldError, match="brains=False"):
            ask()
    assert not (tmp_path / "b.gif").exists()
    # A script that writes into the brains has them swept regardless.
    hunger = ran(seed_file, 300, script=EXAMPLES / "brain_hunger.qs", brains=False)
    same = ran(seed_file, 300, script=EXAMPLES / "brain_hunger.qs")
    assert np.array_equal(hunger.brain(1), same.brain(1))


def test_memory_is_shared_not_copied(seed_file):
    world = quenvale.World.open(seed_file)
    heights = world.heights
    assert heights.shape == (256, 256) and heights.dtype == np.uint8
    assert not heights.flags.owndata
    brain = world.brain(0)
    world.run(30)
    # The same memory, stepped in place by the run.
    assert brain.sum() > 0
    assert np.array_equal(brain, world.brain(0))
    # The height map is what the genetics grow, again after a save and open.
    assert np.array_equal(heights, quenvale.World.new(seed=5).heights)
    # Views to read: the land is grown again when a file is read, and a run
    # steps the brains, so neither takes writes from Python.
    for view in (heights, brain):
        with pytest.raises(ValueError, match="read-only"):
            view[0, 0] = 1
    del world
    assert int(heights[0, 0]) == int(quenvale.World.new(seed=5).heights[0, 0])


def test_beings_hold_every_field_and_the_map_cell(tmp_path, seed_file):
    world = ran(seed_file, 200)
    beings = world.beings
    assert len(beings) == world.number_beings
    assert beings.dtype.names == (
        "location_x", "location_y", "facing", "speed", "energy", "id_number",
        "date_of_birth", "state", "brain_rules", "x", "y",
    )
    assert np.array_equal(beings["x"], beings["location_x"] >> 6)
    assert np.array_equal(beings["y"], beings["location_y"] >> 6)
    world.save(tmp_path / "end.qvs")
    text = (tmp_path / "end.qvs").read_text()
    energies = [int(line.split("=")[1].rstrip(";")) for line in text.split() if line.startswith("nrg=")]
    rules = [line.split("=")[1].rstrip(";") for line in text.split() if line.startswith("brn=")]
    assert list(beings["energy"]) == energies
    assert [",".join(map(str, r)) for r in beings["brain_rules"]] == rules


def test_selection_clock_and_weather(seed_file):
    world = quenvale.World.open(seed_file)
    assert (world.selected, world.time, world.date) == (0, 1, 0)
    world.select(4)
    assert world.selected == 4
    with pytest.raises(IndexError):
        world.select(-1)
    world.run(1439)
    assert (world.time, world.date) == (0, 1)
    assert 0 <= world.weather <= 6


def test_refusals_are_exceptions_placed_as_the_tool_places_them(tmp_path, cli):
    bad = tmp_path / "bad.qvs"
    bad.write_text("sim{sig=20822;ver=675;};\r\n/* the land */\r\nlnd{rnd=1,x;};")
    with pytest.raises(quenvale.WorldError) as refused:
        quenvale.World.open(bad)
    assert refused.value.messages == ["Expected number not found"]
    assert (refused.value.line, refused.value.column) == (3, 11)
    assert refused.value.file == str(bad)
    told = cli("run", bad, "--cycles", 1, "-o", tmp_path / "out.qvs", ok=False).stderr
    assert str(refused.value).splitlines()[0] == told.splitlines()[0]
    with pytest.raises(quenvale.FileError):
        quenvale.World.open(tmp_path / "missing.qvs")
    with pytest.raises(ValueError, match="arena"):
        quenvale.World.new(arena=1234)
    world = quenvale.World.new()
    with pytest.raises(quenvale.FileError):
        world.save(tmp_path / "no" / "folder.qvs")
    script = tmp_path / "bad.qs"
    script.write_text("/* steer */\nfunction(being){\n  speed = 3 $ 4;\n}\n")
    with pytest.raises(quenvale.ScriptError) as refused:
        world.load_script(script)
    assert refused.value.messages == ["Unknown syntax"]
    assert refused.value.places == [(3, 13)]
    assert not world.script_loaded
    told = cli("compile", script, ok=False).stderr
    assert str(refused.value).splitlines()[0] == told.splitlines()[0]


def test_a_run_whose_script_fails_goes_on_natively_then_raises(tmp_path, cli, seed_file):
    script = tmp_path / "far.qs"
    script.write_text("function(being){\n  brain_x = 40;\n  brain_value = 3;\n}\n")
    told = cli("run", seed_file, "--cycles", 600, "--script", script,
               "-o", tmp_path / "tool.qvs", ok=False)
    assert told.returncode == 3
    world = quenvale.World.open(seed_file)
    with pytest.raises(quenvale.ScriptError) as failed:
        world.run(600, script=script)
    assert failed.value.messages == ["Brain location(s) out of range", "Assign value failed"]
    assert failed.value.places == [(3, 3), (3, 3)]
    assert "the beings went on natively" in str(failed.value)
    assert not world.script_loaded
    # Every cycle ran, as the tool's run does.
    world.save(tmp_path / "py.qvs")
    assert read(tmp_path / "py.qvs") == read(tmp_path / "tool.qvs")
    assert told.stderr.splitlines()[:2] == str(failed.value).splitlines()[:2]
    # The last line is the tool's note of the being and the cycle.
    assert str(failed.value).splitlines()[2] == (
        told.stderr.splitlines()[2] + "; the beings went on natively")


def test_worlds_are_independent_interleaved_and_on_threads(tmp_path, seed_file):
    want_a, want_b = ran(seed_file, 400), ran(seed_file, 250)
    a, b = quenvale.World.open(seed_file), quenvale.World.open(seed_file)
    a.run(100)
    b.run(250)
    a.run(300)
    for got, want in ((a, want_a), (b, want_b)):
        assert np.array_equal(got.beings, want.beings)
        assert np.array_equal(got.brain(1), want.brain(1))

    threaded = [quenvale.World.open(seed_file) for _ in range(2)]
    runs = [threading.Thread(target=w.run, args=(c,), kwargs={"threads": 1})
            for w, c in zip(threaded, (400, 250))]
    for t in runs:
        t.start()
    for t in runs:
        t.join()
    for got, want in zip(threaded, (want_a, want_b)):
        got.save(tmp_path / "got.qvs")
        want.save(tmp_path / "want.qvs")
        assert read(tmp_path / "got.qvs") == read(tmp_path / "want.qvs")


@pytest.mark.parametrize("text", [
    "function(being){\n  speed = 3;\n}\n",
    "function(being){\n  brain_x = 40;\n  brain_value = 3;\n}\n",
    "function(being){ speed = 3 $ 4; }\n",
])
def test_check_script_tells_what_the_tool_tells(tmp_path, cli, seed_file, text):
    script = tmp_path / "s.qs"
    script.write_text(text)
    alone = cli("check", script, "--cycles", 500, ok=False)
    report = quenvale.check_script(script, cycles=500)
    assert str(report) + "\n" == alone.stdout
    assert report.ok == (alone.returncode == 0)

    world = ran(seed_file, 400)
    world.save(tmp_path / "w.qvs")
    before = world.beings.copy()
    given = cli("check", script, "--world", tmp_path / "w.qvs", "--cycles", 500, ok=False)
    report = world.check_script(script, cycles=500)
    assert str(report) + "\n" == given.stdout
    assert np.array_equal(world.beings, before), "the world checked in is a copy"
    if not report.ok:
        assert report.messages and report.messages[0][0] >= 1


def test_cores_are_the_ones_this_process_may_run_on():
    assert quenvale._quenvale.cores() == len(os.sched_getaffinity(0))
    # Narrowed to one core, as a batch system narrows a job.
    one = subprocess.run(
        [sys.executable, "-c",
         "import os; os.sched_setaffinity(0, {min(os.sched_getaffinity(0))}); "
         "import quenvale; print(quenvale._quenvale.cores())"],
        capture_output=True, text=True, check=True)
    assert one.stdout.strip() == "1"


def test_file_refusals_are_told_in_the_tools_words(tmp_path, cli, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "folder").mkdir()
    cli("new", "-o", "w.qvs")
    world = quenvale.World.new()
    cases = [
        (lambda: quenvale.World.open("missing.qvs"),
         ["run", "missing.qvs", "--cycles", 1, "-o", "x.qvs"]),
        (lambda: world.load_script("missing.qs"),
         ["run", "w.qvs", "--cycles", 1, "--script", "missing.qs", "-o", "x.qvs"]),
        (lambda: world.save("no/folder.qvs"), ["new", "-o", "no/folder.qvs"]),
        (lambda: world.save("folder"), ["new", "-o", "folder"]),
        (lambda: world.record("no/x.gif", cycles=1, every=1),
         ["record", "w.qvs", "--view", "map", "--cycles", 1, "--every", 1, "-o", "no/x.gif"]),
    ]
    for call, args in cases:
        with pytest.raises(quenvale.FileError) as refused:
            call()
        told = cli(*args, ok=False).stderr.splitlines()[-1]
        assert "quenvale-cli: " + str(refused.value) == told


def test_arguments_are_checked_as_the_tool_checks_its_options(tmp_path, seed_file):
    # Whole numbers only, in the tool's ranges; each refusal names the
    # argument and its range, and nothing has run.
    world = quenvale.World.open(seed_file)
    gif = tmp_path / "x.gif"
    cases = [
        (lambda v: world.run(v), "cycles", [1.5, "10", True, None], [-1, 2 ** 32]),
        (lambda v: world.run(5, stats_every=v), "stats_every", [1.5], [0, 2 ** 32]),
        (lambda v: world.run(5, threads=v), "threads", [2.0, "2"], [0, -1, 2 ** 32]),
        (lambda v: quenvale.World.new(seed=v), "seed", ["x", 1.0], [-1, 2 ** 32]),
        (lambda v: quenvale.World.new(arena=v), "arena", [6291456.0], [1234, 2 ** 70]),
        (lambda v: world.brain(v), "index", ["0", 0.0], [2 ** 64]),
        (lambda v: world.select(v), "index", ["0"], [-(2 ** 64)]),
        (lambda v: world.record(gif, cycles=2, every=1, scale=v), "scale", [1.5], [0, 17]),
        (lambda v: world.record(gif, cycles=2, every=1, delay=v), "delay", [20.0], [25, 0]),
        (lambda v: world.record(gif, cycles=2, every=1, selected=v), "selected", ["1"], [-1]),
        (lambda v: world.check_script(EXAMPLES / "sleep_early.qs", cycles=v), "cycles",
         [1e9], [-5]),
        (lambda v: quenvale.sweep(tmp_path / "p.toml", tmp_path / "o", jobs=v), "jobs",
         [1.0], [0, 4097]),
    ]
    for call, name, wrong_types, out_of_range in cases:
        for value in wrong_types:
            with pytest.raises(TypeError, match=f"^{name} is a whole number, ") as refused:
                call(value)
            assert "incompatible function arguments" not in str(refused.value)
        for value in out_of_range:
            with pytest.raises(ValueError, match=f"^{name} is ") as refused:
                call(value)
            assert str(refused.value).endswith(f"not {value}")
    assert world.cycles_run == 0
    assert not gif.exists()
    # What the tool takes, Python takes: numpy integers too.
    assert len(world.run(np.int32(3), threads=np.uint8(1))) == 2
    world.select(np.int64(1))
    assert world.selected == 1


def test_a_nul_in_a_path_is_refused_as_open_refuses_it(tmp_path, seed_file):
    world = quenvale.World.open(seed_file)
    (tmp_path / "w1.qvs").write_bytes(seed_file.read_bytes())
    for call in (lambda p: quenvale.World.open(p), world.save, world.load_script,
                 lambda p: world.record(p, cycles=1, every=1), quenvale.check_script,
                 quenvale.merge, quenvale.read_stats, lambda p: quenvale.sweep(p, tmp_path)):
        for path in (str(tmp_path / "w1.qvs") + "\0x", tmp_path / "nul.qvs\0.evil"):
            with pytest.raises(ValueError, match="embedded null byte"):
                call(path)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["start.qvs", "w1.qvs"]
    with pytest.raises(TypeError, match="^path is a path"):
        world.save(3)


@pytest.mark.parametrize("call", ["quenvale.World.open(fifo)",
                                  "quenvale.World.new(seed=1).load_script(fifo)",
                                  "quenvale.check_script(fifo)"])
def test_ctrl_c_stops_a_wait_on_a_fifo_with_no_writer(tmp_path, call):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    child = subprocess.Popen(
        [sys.executable, "-c", f"import quenvale, sys\nfifo = {str(fifo)!r}\n"
         f"print('waiting', flush=True)\n{call}"],
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "waiting\n"
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        try:
            child.wait(timeout=20)
        except subprocess.TimeoutExpired:
            # A writer ends the wait, so that a failure is told, not hung.
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            child.wait(timeout=20)
            pytest.fail("Ctrl-C did not end the wait")
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert "KeyboardInterrupt" in child.stderr.read()
    assert child.returncode == -signal.SIGINT


def test_a_file_torn_inside_a_block_is_refused_at_its_end(tmp_path, cli, seed_file):
    text = seed_file.read_bytes()
    torn = tmp_path / "torn.qvs"
    torn.write_bytes(text[:text.rfind(b"sta=")])
    with pytest.raises(quenvale.WorldError) as refused:
        quenvale.World.open(torn)
    assert refused.value.messages == ['the text ends inside a block, before its "};": it was cut '
                                      'short']
    # At the end of what the text holds, where the tool places it.
    told = cli("run", torn, "--cycles", 1, "-o", tmp_path / "out.qvs", ok=False).stderr
    assert str(refused.value).splitlines()[0] == told.splitlines()[0]
    assert refused.value.line == text[:text.rfind(b"sta=")].rstrip().count(b"\n") + 1
