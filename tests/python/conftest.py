"""What the package's tests share: the built command-line tool, run in a
scratch folder, to compare the package's bytes and pixels with."""

import os
import pathlib
import subprocess

import pytest

import quenvale

SOURCE = pathlib.Path(os.environ.get("QV_SOURCE", pathlib.Path(__file__).parents[2]))
EXAMPLES = SOURCE / "examples"


def ran(path, cycles, **options):
    """The world of a simulation file run `cycles` cycles (``run`` returns the
    stats, not the world)."""
    world = quenvale.World.open(path)
    world.run(cycles, **options)
    return world


@pytest.fixture
def cli(tmp_path):
    """Runs quenvale-cli in the test's folder; returns the finished process."""
    tool = os.environ.get("QV_CLI")
    if not tool:
        pytest.fail("QV_CLI names the built quenvale-cli (ctest sets it)")

    def run(*args, ok=True):
        done = subprocess.run(
            [tool, *map(str, args)], cwd=tmp_path, capture_output=True, text=True
        )
        if ok and done.returncode != 0:
            pytest.fail(f"quenvale-cli {' '.join(map(str, args))}: {done.stderr}")
        return done

    return run


@pytest.fixture
def seed_file(tmp_path, cli):
    """A first start of seed 5, written by the tool."""
    cli("new", "--seed", 5, "-o", tmp_path / "start.qvs")
    return tmp_path / "start.qvs"
