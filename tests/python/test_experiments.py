"""A study from Python: a script's parameters, replicates on one island,
measures, a stop condition and breeding, each the tool's bytes, a sweep of
them, and plots of groups of runs."""

import subprocess
import sys

import matplotlib
import numpy as np
import pandas as pd
import pytest

import quenvale

matplotlib.use("Agg")

# Every ape walks towards ape 0 and rests below its threshold, so that apes
# meet and, breeding, bear children.
GATHER = ("function(being){select_being=0;dx=location_x;dy=location_y;"
          "select_being=current_being;dx=dx-location_x;dy=dy-location_y;"
          "ax=dx;if(dx<0){ax=0-dx;}ay=dy;if(dy<0){ay=0-dy;}bigx=ax>ay;bigy=bigx==0;"
          "if(bigx){facing=0;if(dx<0){facing=32;}speed=ax/2;}"
          "if(bigy){facing=16;if(dy<0){facing=48;}speed=ay/2;}"
          "if(energy<threshold){speed=0;energy=energy+20;}}")


@pytest.fixture
def gather(tmp_path):
    path = tmp_path / "gather.qs"
    path.write_text(GATHER)
    return path


def test_a_run_of_an_experiment_is_the_tools(tmp_path, cli, seed_file, gather):
    cli("run", seed_file, "--cycles", 2000, "--script", gather, "--set", "threshold=2000",
        "--breeding", "--random", 77, "--stats", tmp_path / "s.csv", "--every", 100,
        "--measure", "young=count(where age < 1440)", "--measure", "rich=mean(energy where "
        "energy > 60000)", "--stop-when", "number_beings >= 80", "-o", tmp_path / "tool.qvs")
    world = quenvale.World.open(seed_file)
    stats = world.run(2000, script=gather, params={"threshold": 2000}, breeding=True, random=77,
                      stats_every=100, measures={"young": "count(where age < 1440)",
                                                 "rich": "mean(energy where energy > 60000)"},
                      stop="number_beings >= 80")
    world.save(tmp_path / "py.qvs")
    assert (tmp_path / "py.qvs").read_bytes() == (tmp_path / "tool.qvs").read_bytes()
    pd.testing.assert_frame_equal(stats, pd.read_csv(tmp_path / "s.csv"))
    assert stats.attrs["stopped"] == stats["cycle"].iloc[-1] < 2000
    assert stats["number_beings"].iloc[-1] >= 80
    assert stats["rich"].isna().all(), "a mean over no being is missing"
    assert world.run(10).attrs["stopped"] is None
    # The parameter and breeding stay with the script for later runs.
    assert world.script_loaded


@pytest.mark.parametrize("arguments, error, says", [
    ({"params": {"threshold": "2000"}}, TypeError, r"params\['threshold'\] is a whole number"),
    ({"params": {"threshold": 2000.0}}, TypeError, r"params\['threshold'\] is a whole number"),
    ({"params": {"threshold": True}}, TypeError, r"params\['threshold'\] is a whole number"),
    ({"params": {"threshold": 2**31}}, ValueError, r"params\['threshold'\] is -2147483648 to"),
    ({"params": {"limit": 1}}, ValueError, "'limit' is not a name of .*gather.qs: its variables"),
    ({"params": {"speed": 1}}, ValueError, "'speed' is a built-in name"),
    ({"params": [("threshold", 1)]}, TypeError, "params is a mapping"),
    ({"measures": {"m": "mean(enrgy)"}}, ValueError,
     r"measures\['m'\]: column 6: 'enrgy' is not a field of a being"),
    ({"measures": {"m": 3}}, TypeError, r"measures\['m'\] is an expression as a string"),
    ({"stop": "young > 1"}, ValueError, "stop: column 1: 'young' is not a stats column"),
    ({"stop": 0}, TypeError, "stop is a condition as a string"),
    ({"breeding": 1}, TypeError, "breeding is True or False"),
    ({"random": -1}, ValueError, "random is 0 to 4294967295"),
    ({"random": "1"}, TypeError, "random is a whole number"),
])
def test_a_wrong_argument_is_named_and_nothing_runs(seed_file, gather, arguments, error, says):
    world = quenvale.World.open(seed_file)
    world.load_script(gather)
    before = world.beings.copy()
    with pytest.raises(error, match=says):
        world.run(50, **arguments)
    assert world.cycles_run == 0
    assert np.array_equal(world.beings, before)


def test_parameters_and_breeding_need_a_script(seed_file):
    world = quenvale.World.open(seed_file)
    with pytest.raises(ValueError, match="params: there is no script"):
        world.run(5, params={"t": 1})
    with pytest.raises(ValueError, match="breeding: there is no script"):
        world.run(5, breeding=True)


def test_replicates_share_the_island_and_not_the_founders(tmp_path, cli):
    cli("new", "--seed", 9, "--random", 4, "-o", tmp_path / "tool.qvs")
    one = quenvale.World.new(seed=9, random=4)
    two = quenvale.World.new(seed=9, random=5)
    one.save(tmp_path / "py.qvs")
    assert (tmp_path / "py.qvs").read_bytes() == (tmp_path / "tool.qvs").read_bytes()
    assert np.array_equal(one.heights, two.heights)
    assert np.array_equal(one.heights, quenvale.World.new(seed=9).heights)
    assert not np.array_equal(one.beings["location_x"], two.beings["location_x"])


def test_check_names_the_parameters(gather):
    assert quenvale.check_script(gather, 10).parameters == ["threshold"]


STUDY = """cycles = 1200
every = 100
start = "island.qvs"
stop = "number_beings >= 60"
[axes]
random = [1, 2, 3]
breeding = [false, true]
script = ["gather.qs"]
[set]
threshold = [1000]
[measures]
young = "count(where age < 1440)"
"""


def test_a_study_swept_and_merged(tmp_path, cli, gather):
    cli("new", "--seed", 11, "-o", tmp_path / "island.qvs")
    (tmp_path / "study.toml").write_text(STUDY)
    runs = quenvale.sweep(tmp_path / "study.toml", tmp_path / "out")
    assert list(runs.columns) == ["run", "start", "arena", "awake", "asleep", "script", "random",
                                  "breeding", "threshold", "status", "exit", "stopped", "seconds"]
    assert runs["breeding"].dtype == bool
    # The breeding runs fill the island and stop; the others run to the end.
    assert runs.loc[runs["breeding"], "stopped"].notna().all()
    assert runs.loc[~runs["breeding"], "stopped"].isna().all()
    merged = quenvale.merge(tmp_path / "out")
    cli("merge", tmp_path / "out", "-o", tmp_path / "all.csv")
    pd.testing.assert_frame_equal(merged, quenvale.read_stats(tmp_path / "all.csv"))
    assert merged["awake"].eq("").all(), "a start world's beings keep their own triples"
    assert list(merged.columns[-2:]) == ["minute", "young"]
    # Grown by two replicates, the sweep makes only their four runs.
    (tmp_path / "study.toml").write_text(STUDY.replace("[1, 2, 3]", "[1, 2, 3, 4, 5]"))
    made = quenvale.sweep(tmp_path / "study.toml", tmp_path / "out")
    assert len(made) == 10
    kept = made[made["random"] <= 3].drop(columns="run").reset_index(drop=True)
    pd.testing.assert_frame_equal(kept, runs.drop(columns="run"))


def group_table():
    """Three runs of two groups, at the same minutes, and one cut short."""
    rows = []
    values = {0: [10, 20, 30, 40], 1: [12, 22, 32, 40], 2: [5, 5, 5]}
    for run, ys in values.items():
        for k, y in enumerate(ys):
            rows.append({"run": run, "script": "" if run < 2 else "a.qs", "cycle": 60 * k,
                         "minute": 60 * k + 1, "number_beings": y, "mean_energy": 100 * y,
                         "females": y // 2})
    return pd.DataFrame(rows)


def test_a_grouped_plot_draws_the_mean_of_each_group_with_its_band():
    table = group_table()
    figure = quenvale.plot.population(table, by="script")
    axes = figure.axes[0]
    lines = axes.get_lines()
    assert [line.get_label() for line in lines] == ["native (2 runs)", "a.qs (1 run)"]
    assert np.allclose(lines[0].get_ydata(), [11, 21, 31, 40])
    # The run that stopped counts with its last row from then on.
    assert np.allclose(lines[1].get_ydata(), [5, 5, 5, 5])
    assert np.allclose(lines[0].get_xdata(), (60 * np.arange(4) + 1) / 1440)
    means = quenvale.plot.group_means(table, "script")
    native = means[means["script"] == ""]
    # Two runs 2 apart: a standard error of 1, times t for one degree of freedom.
    assert np.allclose(native["half_width"].iloc[:3], 12.706)
    assert native["half_width"].iloc[3] == 0
    assert len(axes.collections) == 2, "a band for each group"
    assert np.allclose(quenvale.plot.energy(table, by="script").axes[0].get_lines()[0].get_ydata(),
                       [1100, 2100, 3100, 4000])
    figure.canvas.draw()
    legend = axes.get_legend().get_window_extent()
    assert legend.x0 >= axes.get_window_extent().x1, "the legend stands beside the axes"


def test_twenty_lines_have_twenty_colours():
    table = pd.concat([group_table().assign(run=k, seed=k) for k in range(20)])
    lines = quenvale.plot.population(table, females=False).axes[0].get_lines()
    assert len({line.get_color() for line in lines}) == 20


@pytest.mark.parametrize("table, arguments, says", [
    (pd.DataFrame({"run": [0], "status": ["done"]}), {}, "not a stats table: it has no cycle"),
    (group_table(), {"by": "threshold"}, "no column 'threshold' to group the runs by"),
    (group_table(), {"y": "young"}, "no column 'young' to plot"),
])
def test_a_table_without_the_columns_is_one_line_of_value_error(table, arguments, says):
    with pytest.raises(ValueError, match=says) as raised:
        quenvale.plot.population(table, **arguments)
    assert "\n" not in str(raised.value)


def test_the_plot_command_groups_and_refuses_in_one_line(tmp_path, cli, gather):
    cli("new", "--seed", 11, "-o", tmp_path / "island.qvs")
    (tmp_path / "study.toml").write_text(STUDY)
    cli("sweep", tmp_path / "study.toml", "-o", tmp_path / "out")

    def plot(*args):
        return subprocess.run([sys.executable, "-m", "quenvale", "plot", *map(str, args)],
                              capture_output=True, text=True)

    done = plot(tmp_path / "out", "--by", "breeding,threshold", "--y", "young", "-o",
                tmp_path / "young.svg")
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "young.svg").read_text().startswith("<?xml")
    for args, says in [
        ((tmp_path / "out" / "runs.csv", "-o", tmp_path / "x.png"),
         "not a stats table: it has no cycle or number_beings column"),
        ((tmp_path / "out", "--by", "colour", "-o", tmp_path / "x.png"),
         "no column 'colour' to group the runs by"),
        ((tmp_path / "out", "-o", tmp_path / "x.bmp"), "the image is PNG, SVG or PDF"),
    ]:
        refused = plot(*args)
        assert refused.returncode == 1
        assert refused.stderr.startswith("python3 -m quenvale: ")
        assert says in refused.stderr
        assert refused.stderr.count("\n") == 1, refused.stderr
        assert not (tmp_path / "x.png").exists()
