"""Sweeps and merges from Python against the tool's: the same folders, the
same tables, the same runs left out of damaged, unfinished and forged
folders, the same refusals, and Ctrl-C."""

import os
import pathlib
import signal
import threading
import warnings

import pandas as pd
import pytest

import quenvale
from conftest import EXAMPLES

FAILS = "function(being){time=3;}"  # its first run fails once the beings wake


def files_of(folder):
    """Every file under a sweep's folder but the two that hold the times the
    runs took, with its bytes."""
    folder = pathlib.Path(folder)
    return {
        str(path.relative_to(folder)): path.read_bytes()
        for path in sorted(folder.rglob("*"))
        if path.is_file() and path.name not in ("run.toml", "runs.csv")
    }


def without_seconds(table):
    return table.drop(columns=["seconds"])


def warned(record):
    return [str(w.message) for w in record]


def test_sweep_is_the_tools_sweep(tmp_path, cli):
    (tmp_path / "fails.qs").write_text(FAILS)
    (tmp_path / "plan.toml").write_text(
        'cycles = 420\nevery = 140\nbeings_every = 210\n[axes]\nseed = [5, 6]\n'
        'script = ["", "fails.qs"]\n')
    with pytest.warns(UserWarning) as record:
        table = quenvale.sweep(tmp_path / "plan.toml", tmp_path / "py", jobs=2)
    tool = cli("sweep", "plan.toml", "-o", "tool", ok=False)
    assert tool.returncode == 1
    assert files_of(tmp_path / "py") == files_of(tmp_path / "tool")
    runs = pd.read_csv(tmp_path / "tool" / "runs.csv", keep_default_na=False,
                       na_values={"exit": [""], "seconds": [""]})
    pd.testing.assert_frame_equal(without_seconds(table), without_seconds(runs))
    assert list(table["status"]) == ["done", "failed", "done", "failed"]
    assert list(table["exit"]) == [0, 3, 0, 3]
    assert list(table["script"]) == ["", "fails.qs", "", "fails.qs"]
    # Each failed run is warned of in the words the tool prints of it.
    said = []
    for line in tool.stderr.splitlines():
        if line.startswith("quenvale-cli: tool/run-"):
            said.append(line.removeprefix("quenvale-cli: "))
        elif said and not line.startswith("quenvale-cli: tool:"):
            said[-1] += "\n" + line
    assert len(said) == 2
    assert sorted(w.replace(str(tmp_path / "py"), "tool") for w in warned(record)) == sorted(said)
    # The tool takes the folder Python made as its own: nothing is left to make.
    (tmp_path / "native.toml").write_text("cycles = 420\nevery = 140\nbeings_every = 210\n"
                                          "[axes]\nseed = [5, 6]\n")
    quenvale.sweep(tmp_path / "native.toml", tmp_path / "native")
    before = {p: p.stat().st_ino for p in (tmp_path / "native").rglob("*.qvs")}
    cli("sweep", "native.toml", "-o", "native")
    assert {p: p.stat().st_ino for p in (tmp_path / "native").rglob("*.qvs")} == before


def append_row(run):
    with open(run / "stats.csv", "a") as table:
        table.write("999,0,0,0,0,0,0,0,0,0\n")


def cut_to_three_lines(run):
    lines = (run / "stats.csv").read_text().splitlines(keepends=True)
    (run / "stats.csv").write_text("".join(lines[:3]))


def remove_record(run):
    (run / "run.toml").unlink()


def change_the_world(run):
    text = (run / "end.qvs").read_bytes()
    (run / "end.qvs").write_bytes(text[:-1] + b" ")


@pytest.fixture(scope="module")
def finished_sweep(tmp_path_factory):
    """A sweep whose last run failed: 4 runs of seed 1 to 3 and, last, the
    failing script."""
    folder = tmp_path_factory.mktemp("sweep")
    (folder / "fails.qs").write_text(FAILS)
    (folder / "plan.toml").write_text(
        'cycles = 400\nevery = 100\n[axes]\nscript = ["", "fails.qs"]\nseed = [1, 2]\n')
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        quenvale.sweep(folder / "plan.toml", folder / "out")
    return folder / "out"


@pytest.mark.parametrize("damage", [None, append_row, cut_to_three_lines, remove_record,
                                    change_the_world])
def test_merge_is_the_tools_merge_of_a_damaged_folder(tmp_path, cli, finished_sweep, damage):
    import shutil

    folder = tmp_path / "out"
    shutil.copytree(finished_sweep, folder)
    if damage is not None:
        damage(folder / "run-0001")
    tool = cli("merge", folder, "-o", tmp_path / "all.csv", ok=False)
    assert tool.returncode == 1
    with pytest.warns(UserWarning) as record:
        merged = quenvale.merge(folder)
    pd.testing.assert_frame_equal(merged, quenvale.read_stats(tmp_path / "all.csv"))
    # The runs left out are those the tool names, each warned of by name.
    left = tool.stderr.rsplit(": ", 1)[1].strip().split(", ")
    assert left == (["1", "2", "3"] if damage is not None else ["2", "3"])
    assert [w.split(": left out: ")[0] for w in warned(record)] == [
        f"{folder}/run-000{run}" for run in left]
    assert sorted(set(merged["run"])) == sorted({0, 1, 2, 3} - {int(r) for r in left})
    with pytest.warns(UserWarning) as again:
        pd.testing.assert_frame_equal(quenvale.read_stats(folder), merged)
    assert warned(again) == warned(record)


def test_unfinished_runs_are_left_out_as_the_tool_leaves_them(tmp_path, cli):
    (tmp_path / "plan.toml").write_text("cycles = 30\n[axes]\nseed = [1, 2, 3]\n")
    quenvale.sweep(tmp_path / "plan.toml", tmp_path / "out", only=1)
    tool = cli("merge", "out", "-o", "all.csv", ok=False)
    assert tool.stderr == "quenvale-cli: out: 2 of 3 runs are not done and are left out: 0, 2\n"
    with pytest.warns(UserWarning, match="run-0000: left out: it has no whole record"):
        merged = quenvale.merge(tmp_path / "out")
    pd.testing.assert_frame_equal(merged, quenvale.read_stats(tmp_path / "all.csv"))
    assert set(merged["run"]) == {1}


def test_refusals_are_the_tools(tmp_path, cli):
    (tmp_path / "plan.toml").write_text("cycles = 10\n[axes]\nseed = [1, 2]\n")
    (tmp_path / "other.toml").write_text("cycles = 11\n[axes]\nseed = [1, 2]\n")
    (tmp_path / "bad.toml").write_text("cycles = 10\ncolour = 3\n")
    quenvale.sweep(tmp_path / "plan.toml", tmp_path / "out")
    (tmp_path / "empty").mkdir()
    cases = [
        (lambda: quenvale.sweep(tmp_path / "other.toml", tmp_path / "out"), ValueError,
         ["sweep", "other.toml", "-o", "out"]),
        (lambda: quenvale.sweep(tmp_path / "bad.toml", tmp_path / "x"), ValueError,
         ["sweep", "bad.toml", "-o", "x"]),
        (lambda: quenvale.sweep(tmp_path / "none.toml", tmp_path / "x"), quenvale.FileError,
         ["sweep", "none.toml", "-o", "x"]),
        (lambda: quenvale.merge(tmp_path / "empty"), quenvale.FileError,
         ["merge", "empty", "-o", "x.csv"]),
    ]
    for call, kind, args in cases:
        tool = cli(*args, ok=False)
        assert tool.returncode in (1, 2)
        with pytest.raises(kind) as raised:
            call()
        said = tool.stderr.strip().removeprefix("quenvale-cli: ")
        assert str(raised.value).replace(str(tmp_path) + "/", "") == said
    with pytest.raises(ValueError, match="only 2: the plan has runs 0 to 1"):
        quenvale.sweep(tmp_path / "plan.toml", tmp_path / "out", only=2)
    with pytest.raises(ValueError, match="jobs is 1 to 4096, not 0"):
        quenvale.sweep(tmp_path / "plan.toml", tmp_path / "out", jobs=0)
    assert not (tmp_path / "x").exists()


def long_sweep(tmp_path, cycles):
    """Eight runs one after the other, of a second or so in all for 20000
    cycles."""
    (tmp_path / "long.toml").write_text(
        f"cycles = {cycles}\nevery = 5000\n[axes]\nseed = [1, 2, 3, 4, 5, 6, 7, 8]\n")
    return quenvale.sweep(tmp_path / "long.toml", tmp_path / "out", jobs=1)


def test_a_sweep_leaves_python_free(tmp_path):
    done = []
    worker = threading.Thread(target=lambda: done.append(long_sweep(tmp_path, 20000)))
    worker.start()
    turns = 0
    while worker.is_alive():
        turns += 1
    worker.join()
    assert len(done[0]) == 8
    # Holding the GIL, the sweep would have left this thread a few turns.
    assert turns > 100000


@pytest.mark.parametrize("what", ["run", "sweep", "check"])
def test_ctrl_c_stops_a_run_and_a_sweep_at_the_end_of_a_cycle(tmp_path, cli, seed_file, what):
    world = quenvale.World.open(seed_file)
    ctrl_c = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    ctrl_c.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            if what == "run":
                world.run(10 ** 6, brains=False)
            elif what == "check":
                quenvale.check_script(EXAMPLES / "sleep_early.qs", cycles=10 ** 9)
            else:
                long_sweep(tmp_path, 200000)
    finally:
        ctrl_c.cancel()
    if what == "check":
        return
    if what == "run":
        # It stopped after a whole cycle: the world of a run of that length.
        assert 0 < world.cycles_run < 10 ** 6
        world.save(tmp_path / "stopped.qvs")
        cli("run", seed_file, "--cycles", world.cycles_run, "-o", tmp_path / "same.qvs")
        assert (tmp_path / "stopped.qvs").read_bytes() == (tmp_path / "same.qvs").read_bytes()
        return
    table = quenvale.read_stats(tmp_path / "out" / "runs.csv")
    assert "pending" in set(table["status"])
    for run in sorted((tmp_path / "out").glob("run-*")):
        assert (run / "run.toml").exists() or not any(run.iterdir()), f"{run} is half made"


def test_a_sweep_warns_of_what_stood_in_a_runs_place_and_writes_only_its_folder(tmp_path):
    (tmp_path / "plan.toml").write_text("cycles = 30\nevery = 10\n[axes]\nseed = [1, 2]\n")
    quenvale.sweep(tmp_path / "plan.toml", tmp_path / "out")
    (tmp_path / "outside.csv").write_text("mine\n")
    run = tmp_path / "out" / "run-0001"
    (run / "run.toml").unlink()
    (run / "stats.csv").unlink()
    (run / "stats.csv").symlink_to(tmp_path / "outside.csv")
    with pytest.warns(UserWarning) as record:
        table = quenvale.sweep(tmp_path / "plan.toml", tmp_path / "out")
    assert warned(record) == [f"{run}/stats.csv: was a symbolic link, not the run's own, and is "
                              "removed (what it pointed to is untouched)"]
    assert list(table["status"]) == ["done", "done"]
    assert (tmp_path / "outside.csv").read_text() == "mine\n"
    assert not (run / "stats.csv").is_symlink()
