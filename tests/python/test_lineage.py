"""Evolution from Python: the pedigree, events and gene tables are the tool's,
from a run and from a sweep; the lineage questions answered on a pedigree
small enough to know the answers; the tree read back by a tree library; and
the plots of lineages and genes."""

import subprocess
import sys

import numpy as np
import pandas
import pytest

import quenvale
from quenvale import lineage

STANDARD = ["id", "ancestor_list", "origin_time", "destruction_time", "mother", "father",
            "generation", "genes", "female"]

# A week and a bit of seed 42: births from the third day, a burst on the
# sixth that fills the island.
CYCLES = 8000


@pytest.fixture
def run_42(tmp_path, cli):
    """The tool's run of seed 42 with every evolution table, and the world
    it started from."""
    cli("new", "--seed", 42, "-o", "start.qvs")
    cli("run", "start.qvs", "--cycles", CYCLES, "--stats", "stats.csv", "--every", 500,
        "--pedigree", "pedigree.csv", "--events", "events.csv", "--genes", "genes.csv",
        "-o", "end.qvs")
    return tmp_path


def test_the_tables_are_the_tools_and_pandas_reads_the_standard_columns(run_42):
    with quenvale.World.open(run_42 / "start.qvs") as world:
        stats = world.run(CYCLES, stats_every=500, brains=False, pedigree=True, events=True,
                          genes=True)
        ped, events, genes, ids = world.pedigree(), world.events(), world.genes(), world.ids

    # Plain pandas reads the tool's file: the standard's columns, in order,
    # each of the type the standard gives it.
    plain = pandas.read_csv(run_42 / "pedigree.csv")
    assert list(plain.columns) == STANDARD
    assert plain["id"].tolist() == list(range(len(plain)))
    assert plain["ancestor_list"].map(type).eq(str).all()
    assert plain["destruction_time"].isna().sum() == stats["number_beings"].iloc[-1]
    born = plain[plain["ancestor_list"] != "[none]"]
    assert len(born) == stats["births"].sum() > 60
    for text, mother, father in zip(born["ancestor_list"], born["mother"], born["father"]):
        assert [int(p) for p in text.strip("[]").split(",")] == [mother, father]

    # The package's frames hold the same numbers, missing ones as missing.
    assert ped.astype(object).where(ped.notna(), None).values.tolist() == \
        plain.astype(object).where(plain.notna(), None).values.tolist()
    assert str(ped["mother"].dtype) == "Int64" and str(ped["destruction_time"].dtype) == "Int64"
    assert events.equals(quenvale.stats._read_table(run_42 / "events.csv", "events"))
    assert genes.equals(pandas.read_csv(run_42 / "genes.csv"))
    assert stats.equals(pandas.read_csv(run_42 / "stats.csv"))
    # The living, by number, are the pedigree's living in number order.
    assert ids.tolist() == ped.loc[ped["destruction_time"].isna(), "id"].tolist()
    assert ids.dtype == np.int64


def test_a_sweep_merges_the_tables_the_runs_make(tmp_path, cli, run_42):
    plan = tmp_path / "plan.toml"
    plan.write_text(f"cycles = {CYCLES}\nevery = 500\npedigree = true\nevents = true\n"
                    "genes = true\n[axes]\nseed = [42, 3]\n")
    quenvale.sweep(plan, tmp_path / "sweep", jobs=2)
    read = quenvale.stats._read_table
    for table in ("pedigree", "events", "genes", "stats"):
        cli("merge", "sweep", "--table", table, "-o", f"{table}-all.csv")
        merged = quenvale.merge(tmp_path / "sweep", table=table)
        tool = read(tmp_path / f"{table}-all.csv", table)
        assert merged.equals(tool), table
        assert set(merged["run"]) == {0, 1}, table
        # Run 0 is seed 42: its rows are those of run.
        rows = tool[tool["run"] == 0].drop(columns=list(quenvale.stats.RUN_COLUMNS))
        assert rows.reset_index(drop=True).equals(read(run_42 / f"{table}.csv", table)), table
    with pytest.raises(ValueError, match="table is stats, pedigree, events or genes, not 'x'"):
        quenvale.merge(tmp_path / "sweep", table="x")
    with pytest.raises(TypeError, match="^table "):
        quenvale.merge(tmp_path / "sweep", table=1)

    plan.write_text("cycles = 10\n")
    quenvale.sweep(plan, tmp_path / "bare")
    with pytest.raises(ValueError, match=r"bare: its runs have no pedigree table: .*\(pedigree = true\)"):
        quenvale.merge(tmp_path / "bare", table="pedigree")


def small_pedigree():
    """Founders 0 (a female) and 1 (a male), and 6 (a female) born later
    with nobody's line; 0's daughter 2 has 3 and 4, 0 has 5, and 6 has 7."""
    rows = [
        # id, mother, father, born, gone
        (0, None, None, 0, 500),
        (1, None, None, 0, None),
        (2, 0, 1, 100, 400),
        (3, 2, 1, 200, None),
        (4, 2, 1, 300, None),
        (5, 0, 1, 350, None),
        (6, None, None, 0, 450),
        (7, 6, 1, 420, 440),
    ]
    frame = pandas.DataFrame(rows, columns=["id", "mother", "father", "origin_time",
                                            "destruction_time"]).astype(
        {"mother": "Int64", "father": "Int64", "destruction_time": "Int64"})
    frame.insert(1, "ancestor_list", [
        "[none]" if m is None else f"[{m},{f}]" for _, m, f, _, _ in rows])
    return frame


@pytest.mark.parametrize("minute, lines, common", [
    (50, {0: 1, 1: 1, 6: 1}, None),           # three founders, no common mother
    (320, {0: 4, 1: 1, 6: 1}, None),
    (430, {0: 4, 1: 1, 6: 2}, None),
    (460, {0: 4, 1: 1}, None),                # 6's line has died out; 1 is its own line
    (510, {0: 3, 1: 1}, None),                # 0 has gone, her line goes on
])
def test_founder_lines_and_mrca_of_the_living(minute, lines, common):
    ped = small_pedigree()
    assert lineage.founder_lines(ped, minute).to_dict() == lines
    assert lineage.mrca(ped, minute) == common


def test_mrca_is_the_deepest_mother_every_living_one_shares():
    ped = small_pedigree()
    # Without the male founder, all but 6's line descend from 0.
    no_male = ped[ped["id"] != 1].assign(father=pandas.NA)
    no_male["ancestor_list"] = ["[none]" if pandas.isna(m) else f"[{m}]"
                                for m in no_male["mother"]]
    assert lineage.mrca(no_male, 460) == (0, 0)      # 0 lives, her line below her
    assert lineage.mrca(no_male[no_male["id"] != 5], 510) == (2, 1)  # 3 and 4, sisters
    assert lineage.mrca(no_male[no_male["id"].isin([0, 2, 3])], 250) == (0, 0)
    assert lineage.mrca(no_male[no_male["id"].isin([0, 2, 3])], 510) == (3, 2)  # alone
    # A mother the table does not hold starts a line of her own.
    assert lineage.mrca(ped[ped["id"] == 7], 430) == (7, 0)
    assert lineage.mrca(ped[ped["id"].isin([0, 6, 7])], 600) is None  # nobody lives


def test_generations_and_newick_of_a_small_pedigree():
    ped = small_pedigree()
    assert lineage.generations(ped).to_dict() == {0: 0, 1: 0, 2: 1, 3: 2, 4: 2, 5: 1, 6: 0, 7: 1}
    # The standard's column alone gives the same.
    standard = ped.drop(columns=["mother", "father"])
    assert lineage.generations(standard).equals(lineage.generations(ped))
    assert lineage.newick(ped) == "(((3:100,4:200)2:100,5:350)0,1,(7:420)6);"
    assert lineage.newick(standard, line="father") == \
        "(0,(2:100,3:200,4:300,5:350,7:420)1,6);"
    with pytest.raises(ValueError, match="line is 'mother' or 'father'"):
        lineage.newick(ped, line="aunt")
    with pytest.raises(TypeError, match="minute is a whole number"):
        lineage.founder_lines(ped, 1.5)
    with pytest.raises(TypeError, match="minute is a whole number"):
        lineage.mrca(ped, True)
    circle = ped.assign(mother=ped["mother"].mask(ped["id"] == 0, 3))
    with pytest.raises(ValueError, match="among (its|their) own ancestors"):
        lineage.newick(circle)


def test_the_tree_of_a_run_reads_back_with_a_leaf_for_every_childless_being(run_42, tmp_path):
    dendropy = pytest.importorskip("dendropy")
    ped = quenvale.stats._read_table(run_42 / "pedigree.csv", "pedigree")
    for line in ("mother", "father"):
        text = lineage.newick(ped, line=line)
        tree = dendropy.Tree.get(data=text, schema="newick")
        childless = set(ped["id"]) - set(ped[line].dropna().astype(int))
        leaves = {int(n.taxon.label) for n in tree.leaf_nodes()}
        assert leaves == childless, line
        labelled = leaves | {int(n.label) for n in tree.internal_nodes() if n.label}
        assert labelled == set(ped["id"]), line
    # The command line writes the same tree.
    done = subprocess.run([sys.executable, "-m", "quenvale", "tree", run_42 / "pedigree.csv",
                           "-o", tmp_path / "tree.nwk"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "tree.nwk").read_text() == lineage.newick(ped) + "\n"
    bad = subprocess.run([sys.executable, "-m", "quenvale", "tree", run_42 / "stats.csv",
                          "-o", tmp_path / "x.nwk"], capture_output=True, text=True)
    assert bad.returncode == 1 and "stats.csv" in bad.stderr and "Traceback" not in bad.stderr
    assert not (tmp_path / "x.nwk").exists()


def test_the_plots_show_the_shares_of_the_tables(run_42):
    ped = quenvale.stats._read_table(run_42 / "pedigree.csv", "pedigree")
    stats = pandas.read_csv(run_42 / "stats.csv")
    end = int(stats["minute"].iloc[-1])
    figure = quenvale.plot.lineages(ped, until=end)
    axes = figure.axes[0]
    founders = ped.loc[ped["ancestor_list"] == "[none]", "id"].tolist()
    assert len(axes.collections) == len(founders)
    # The stacked shares at the end are the founder lines of the living.
    living = lineage.founder_lines(ped, end)
    top = sorted(living.items(), key=lambda kv: (-kv[1], kv[0]))[:10]
    legend = [t.get_text() for t in axes.get_legend().get_texts()]
    assert legend[:len(top)] == [f"founder {f}: {n}" for f, n in top]
    assert axes.get_xlim()[1] == pytest.approx(end / 1440)

    genes = pandas.read_csv(run_42 / "genes.csv")
    figure = quenvale.plot.genes(genes)
    assert len(figure.axes) == 8
    last = genes[genes["minute"] == end]
    for gene, axes in enumerate(figure.axes):
        counts = last[last["gene"] == gene].set_index("value")["count"]
        shares = [line.get_ydata()[-1] for line in axes.get_lines()]
        assert shares == pytest.approx((counts / counts.sum()).tolist())
    with pytest.raises(ValueError, match="a gene table has a gene column"):
        quenvale.plot.genes(stats)


def test_the_arguments_are_checked_as_the_tool_checks_its_options(seed_file):
    with quenvale.World.open(seed_file) as world:
        for name in ("pedigree", "events", "genes"):
            for bad in (1, "yes", None):
                with pytest.raises(TypeError, match=f"^{name} is True or False, not"):
                    world.run(1, **{name: bad})
        with pytest.raises(quenvale.WorldError, match="no pedigree is kept"):
            world.pedigree()
        assert world.ids.tolist() == list(range(world.number_beings))
        assert list(world.events().columns) == ["cycle", "minute", "event", "id", "being",
                                                "mother", "father", "x", "y", "energy", "genes"]
        assert world.genes().empty
        # Kept from the first run that asks, through every run after it.
        world.run(10, pedigree=np.bool_(True))
        world.run(10)
        ped = world.pedigree()
        assert len(ped) == world.number_beings and ped["origin_time"].eq(ped["origin_time"][0]).all()
        assert world.genes().empty
