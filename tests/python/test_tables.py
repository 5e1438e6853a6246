"""Stats and being tables from Python against the tool's CSVs, sweep tables
read back, and the plots drawn from them."""

import io
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import quenvale
from conftest import EXAMPLES, ran


def test_run_returns_the_tools_stats_table(tmp_path, cli, seed_file):
    cli("run", seed_file, "--cycles", 500, "--stats", tmp_path / "tool.csv", "--every", 45,
        "--script", EXAMPLES / "seek_grassland.qs", "-o", tmp_path / "end.qvs")
    world = quenvale.World.open(seed_file)
    table = world.run(500, stats_every=45, script=EXAMPLES / "seek_grassland.qs")
    want = pd.read_csv(tmp_path / "tool.csv")
    pd.testing.assert_frame_equal(table, want)
    assert list(table.columns)[-1] == "minute"
    assert table["cycle"].iloc[-1] == 500
    # A second run carries on: cycle starts again, minute goes on.
    more = world.run(60, stats_every=60)
    assert list(more["cycle"]) == [0, 60]
    assert more["minute"].iloc[0] == table["minute"].iloc[-1]


def test_run_rows_come_every_hour_unless_asked_otherwise(tmp_path, cli, seed_file):
    cli("run", seed_file, "--cycles", 250, "--stats", tmp_path / "tool.csv",
        "-o", tmp_path / "end.qvs")
    world = quenvale.World.open(seed_file)
    pd.testing.assert_frame_equal(world.run(250), pd.read_csv(tmp_path / "tool.csv"))
    assert list(world.run(0)["cycle"]) == [0]
    # A cadence is a whole number of 1 or more; nothing else stands in for one,
    # and a refused run runs nothing.
    for bad, error in [(0, ValueError), (-60, ValueError), (None, TypeError),
                       (60.0, TypeError), ("60", TypeError), (True, TypeError)]:
        with pytest.raises(error, match="stats_every"):
            world.run(10, stats_every=bad)
    assert world.cycles_run == 250
    assert list(world.run(4, stats_every=np.int64(2))["cycle"]) == [0, 2, 4]


def test_beings_frame_is_the_tools_being_table(tmp_path, cli, seed_file):
    cli("run", seed_file, "--cycles", 300, "--beings", tmp_path / "beings.csv",
        "--beings-every", 300, "-o", tmp_path / "end.qvs")
    world = ran(seed_file, 300)
    frame = world.beings_frame()
    want = pd.read_csv(tmp_path / "beings.csv")
    last = want[want["cycle"] == 300].reset_index(drop=True)
    pd.testing.assert_frame_equal(frame, last)
    assert np.array_equal(frame["x"].to_numpy(), world.beings["location_x"])


def test_read_stats_of_a_file_a_merge_and_a_sweep_folder(tmp_path, cli):
    plan = tmp_path / "plan.toml"
    plan.write_text('cycles = 300\nevery = 100\n[axes]\nseed = [3, 4]\n'
                    f'script = ["", "{EXAMPLES / "seek_grassland.qs"}"]\n')
    cli("sweep", plan, "-o", tmp_path / "sweep", "--jobs", 2)
    cli("merge", tmp_path / "sweep", "-o", tmp_path / "all.csv")
    merged = quenvale.read_stats(tmp_path / "all.csv")
    folder = quenvale.read_stats(tmp_path / "sweep")
    pd.testing.assert_frame_equal(folder, merged)
    assert list(merged.columns[:6]) == ["run", "seed", "arena", "awake", "asleep", "script"]
    assert sorted(set(merged["run"])) == [0, 1, 2, 3]
    assert merged.loc[merged["run"] == 0, "script"].iloc[0] == ""
    one = quenvale.read_stats(tmp_path / "sweep" / "run-0002" / "stats.csv")
    pd.testing.assert_frame_equal(
        one, merged[merged["run"] == 2].drop(columns=list(quenvale.stats.RUN_COLUMNS)).reset_index(drop=True)
    )
    with pytest.raises(FileNotFoundError, match="not a sweep"):
        quenvale.read_stats(tmp_path)


def test_plots_draw_a_line_per_run(tmp_path, cli):
    world = quenvale.World.new(seed=2)
    one = world.run(400, stats_every=20)
    figure = quenvale.plot.population(one)
    lines = figure.axes[0].get_lines()
    assert len(lines) == 2  # beings and females
    assert np.array_equal(lines[0].get_ydata(), one["number_beings"].to_numpy())
    assert np.allclose(lines[0].get_xdata(), one["minute"].to_numpy() / 1440)
    energy = quenvale.plot.energy(one)
    assert np.array_equal(energy.axes[0].get_lines()[0].get_ydata(), one["mean_energy"].to_numpy())

    table = pd.concat([one.assign(run=0, seed=2), one.assign(run=1, seed=5)], ignore_index=True)
    figure = quenvale.plot.population(table, females=False)
    assert [line.get_label() for line in figure.axes[0].get_lines()] == [
        "run 0: seed 2", "run 1: seed 5"]
    # A native run's empty script, as a merged table read back holds it.
    table = pd.concat([one.assign(run=0, script=float("nan")), one.assign(run=1, script="a.qs")],
                      ignore_index=True)
    figure = quenvale.plot.population(table, females=False)
    assert [line.get_label() for line in figure.axes[0].get_lines()] == [
        "run 0: script native", "run 1: script a.qs"]


def test_plot_from_the_command_line(tmp_path, cli, seed_file):
    cli("run", seed_file, "--cycles", 200, "--stats", tmp_path / "s.csv", "--every", 20,
        "-o", tmp_path / "end.qvs")
    (tmp_path / "pop.png").write_bytes(b"older")
    done = subprocess.run(
        [sys.executable, "-m", "quenvale", "plot", tmp_path / "s.csv", "-o", tmp_path / "pop.png"],
        capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "pop.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    refused = subprocess.run(
        [sys.executable, "-m", "quenvale", "plot", tmp_path / "missing.csv", "-o",
         tmp_path / "pop.png"], capture_output=True, text=True)
    assert refused.returncode == 1
    assert refused.stderr.startswith("python3 -m quenvale: ")
    # A runs table has no rows over time: told in one line, the old image kept.
    (tmp_path / "runs.csv").write_text("run,seed,arena,awake,asleep,script,status,exit,seconds\n"
                                       "0,1,6291456,171 0 146,86 501 73,,done,0,0.1\n")
    for what in ("population", "energy"):
        refused = subprocess.run(
            [sys.executable, "-m", "quenvale", "plot", tmp_path / "runs.csv", "--what", what,
             "-o", tmp_path / "pop.png"], capture_output=True, text=True)
        assert refused.returncode == 1
        assert len(refused.stderr.splitlines()) == 1, refused.stderr
        assert "runs.csv: not a stats table: it has no cycle or " in refused.stderr
    assert (tmp_path / "pop.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
