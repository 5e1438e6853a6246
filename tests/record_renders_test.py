"""The pictures of `quenvale-cli record`, read with Pillow, against the PNG
images `quenvale-cli render` draws of the same cycles, read with Pillow too:
every view alone, all four together, enlarged, pixel for pixel.

    record_renders_test.py QUENVALE-CLI"""

import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

# Where each window's picture stands in a recording of all four.
PLACES = {"meters": (0, 0), "map": (0, 95), "terrain": (276, 95), "brain": (0, 387)}
CYCLES, EVERY = 40, 20


def tool(cli, folder, *args):
    done = subprocess.run([cli, *args], cwd=folder, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s %s: exit %d: %s" % (cli, " ".join(args), done.returncode, done.stderr))


def pictures(path):
    """Every picture of a GIF as Pillow shows it, in colour."""
    with Image.open(path) as gif:
        out = []
        for k in range(gif.n_frames):
            gif.seek(k)
            out.append(gif.convert("RGB"))
        return out


def same(a, b):
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        tool(cli, folder, "new", "--seed", "7", "-o", "night.qvs")
        # Ten in the morning, so that the beings walk and the pictures change.
        with open(os.path.join(folder, "night.qvs")) as f:
            text = f.read()
        with open(os.path.join(folder, "w.qvs"), "w") as f:
            f.write(text.replace("tim=1;", "tim=600;", 1))

        renders = {}
        for view in PLACES:
            for cycle in range(0, CYCLES + 1, EVERY):
                name = "%s-%d.png" % (view, cycle)
                tool(cli, folder, "render", "w.qvs", "--view", view, "--cycles", str(cycle),
                     "-o", name)
                with Image.open(os.path.join(folder, name)) as png:
                    renders[view, cycle] = png.convert("RGB")

        for view, scale in [(v, 1) for v in PLACES] + [("all", 1), ("map", 3), ("all", 2)]:
            name = "%s-%d.gif" % (view, scale)
            tool(cli, folder, "record", "w.qvs", "--view", view, "--cycles", str(CYCLES),
                 "--every", str(EVERY), "--scale", str(scale), "-o", name)
            shown = pictures(os.path.join(folder, name))
            if len(shown) != CYCLES // EVERY + 1:
                failures.append("%s: %d pictures" % (name, len(shown)))
                continue
            for k, picture in enumerate(shown):
                if scale != 1:
                    small = picture.resize((picture.width // scale, picture.height // scale),
                                           Image.NEAREST)
                    if not same(small.resize(picture.size, Image.NEAREST), picture):
                        failures.append("%s picture %d: not whole %d x %d pixels"
                                        % (name, k, scale, scale))
                    picture = small
                views = PLACES if view == "all" else {view: (0, 0)}
                for v, (x, y) in views.items():
                    render = renders[v, k * EVERY]
                    part = picture.crop((x, y, x + render.width, y + render.height))
                    if not same(part, render):
                        failures.append("%s picture %d: %s differs from its render" % (name, k, v))
            if view == "map" and scale == 1 and same(shown[0], shown[-1]):
                failures.append("%s: the beings did not move" % name)

        # A script steers the beings and draws into their brains: a recording
        # made with it against renders made with it.
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                              "brain_hunger.qs")
        for view in ("map", "brain"):
            name = "scripted-%s.gif" % view
            tool(cli, folder, "record", "w.qvs", "--view", view, "--cycles", str(CYCLES),
                 "--every", str(EVERY), "--script", script, "-o", name)
            shown = pictures(os.path.join(folder, name))
            for k, picture in enumerate(shown):
                png = "scripted-%s-%d.png" % (view, k)
                tool(cli, folder, "render", "w.qvs", "--view", view, "--cycles", str(k * EVERY),
                     "--script", script, "-o", png)
                with Image.open(os.path.join(folder, png)) as render:
                    if not same(picture, render.convert("RGB")):
                        failures.append("%s picture %d differs from its render" % (name, k))
                    if k > 0 and same(render.convert("RGB"), renders[view, k * EVERY]):
                        failures.append("%s picture %d: the script changed nothing" % (name, k))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
