"""Views and recordings from Python against the tool's PNGs and GIFs."""

import numpy as np
import pytest
from PIL import Image

import quenvale
from conftest import ran


def png_rgb(path):
    return np.asarray(Image.open(path).convert("RGB"))


@pytest.mark.parametrize("view", ["map", "terrain", "brain", "meters", "all"])
@pytest.mark.parametrize("selected", [None, 7])
def test_render_is_the_tools_render(tmp_path, cli, seed_file, view, selected):
    args = ["render", seed_file, "--view", view, "--cycles", 45, "-o", tmp_path / "tool.png"]
    if selected is not None:
        args += ["--selected", selected]
    cli(*args)
    world = ran(seed_file, 45)
    if selected is not None:
        world.select(selected)
    got = world.render(view)
    want = png_rgb(tmp_path / "tool.png")
    assert got.dtype == np.uint8 and got.shape == want.shape
    assert np.array_equal(got, want)
    # Drawing changes nothing the world goes on with.
    again = ran(seed_file, 45)
    if selected is not None:
        again.select(selected)
    world.run(30)
    again.run(30)
    assert np.array_equal(world.beings, again.beings)


def test_render_again_is_the_same_picture(seed_file):
    world = ran(seed_file, 20)
    first = world.render("brain")
    assert np.array_equal(world.render("brain"), first)
    everything = world.render("all")
    assert everything.shape[1] >= 512
    with pytest.raises(ValueError, match="not a view"):
        world.render("mapp")


def test_record_is_the_tools_record_and_its_pictures_the_renders(tmp_path, cli, seed_file):
    cli("record", seed_file, "--view", "map", "--cycles", 90, "--every", 30,
        "-o", tmp_path / "tool.gif")
    world = quenvale.World.open(seed_file)
    pictures = world.record(tmp_path / "py.gif", view="map", every=30, cycles=90)
    assert pictures == 4
    assert (tmp_path / "py.gif").read_bytes() == (tmp_path / "tool.gif").read_bytes()
    assert world.time == 91
    movie = Image.open(tmp_path / "py.gif")
    for k in range(4):
        movie.seek(k)
        frame = np.asarray(movie.convert("RGB"))
        want = ran(seed_file, 30 * k).render("map")
        assert np.array_equal(frame, want), f"picture {k}"


def test_record_refusals(tmp_path, seed_file):
    world = quenvale.World.open(seed_file)
    (tmp_path / "old.gif").write_bytes(b"an older picture")
    with pytest.raises(IndexError, match="there is no being 40"):
        world.record(tmp_path / "old.gif", selected=40, cycles=10, every=5)
    for bad in ({"every": 0}, {"scale": 17}, {"delay": 25}, {"view": "sideways"}):
        with pytest.raises(ValueError):
            world.record(tmp_path / "old.gif", cycles=10, **{"every": 5, **bad})
    with pytest.raises(quenvale.FileError):
        world.record(tmp_path / "no" / "x.gif", cycles=10, every=5)
    assert (tmp_path / "old.gif").read_bytes() == b"an older picture"


def test_a_recordings_cycles_count_and_a_failing_script_is_told(tmp_path, cli, seed_file):
    world = quenvale.World.open(seed_file)
    world.record(tmp_path / "a.gif", every=30, cycles=90)
    world.run(10)
    assert world.cycles_run == 100
    assert set(world.beings_frame()["cycle"]) == {100}

    # The script's run fails during the recording: it is dropped, the beings
    # go on natively, the GIF is written whole, then the failure is raised.
    script = tmp_path / "far.qs"
    script.write_text("function(being){\n  brain_x = 40;\n  brain_value = 3;\n}\n")
    told = cli("record", seed_file, "--view", "map", "--cycles", 600, "--every", 100,
               "--script", script, "-o", tmp_path / "tool.gif", ok=False)
    assert told.returncode == 3
    world = quenvale.World.open(seed_file)
    world.load_script(script)
    with pytest.raises(quenvale.ScriptError) as failed:
        world.record(tmp_path / "py.gif", every=100, cycles=600)
    assert (tmp_path / "py.gif").read_bytes() == (tmp_path / "tool.gif").read_bytes()
    assert not world.script_loaded
    assert world.cycles_run == 600
    lines = str(failed.value).splitlines()
    want = told.stderr.splitlines()
    assert lines[:2] == want[:2]
    assert lines[2] == want[2] + "; the beings went on natively"
