#!/bin/sh
# pip builds the package from the source tree (CMake, the core module alone)
# and installs it into a new virtual environment that sees the system's
# packages, offline; the installed package imports, carries its type
# information, and runs a world to the tool's bytes.
# Usage: pip_install_test.sh PYTHON SOURCE QUENVALE-CLI
set -eu
python=$1
source=$2
cli=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# setuptools' build and egg-info folders go to the scratch folder too, so the
# source tree is left as it was and the build starts afresh.
cat >"$work/dist.cfg" <<EOF
[build]
build_base = $work/build
[egg_info]
egg_base = $work/build
EOF
mkdir "$work/build"

"$python" -m venv --system-site-packages "$work/env"
if ! DIST_EXTRA_CONFIG=$work/dist.cfg "$work/env/bin/pip" install --no-build-isolation \
    --no-index --disable-pip-version-check "$source" >"$work/pip.log" 2>&1; then
    cat "$work/pip.log" >&2
    echo "pip install failed" >&2
    exit 1
fi

"$cli" new --seed 4 -o "$work/start.qvs"
"$cli" run "$work/start.qvs" --cycles 30 -o "$work/tool.qvs"
cd "$work"
env -u PYTHONPATH "$work/env/bin/python" - "$work" <<'EOF'
import os, sys
import quenvale

work = sys.argv[1]
here = os.path.dirname(quenvale.__file__)
assert here.startswith(os.path.join(work, "env")), here
for name in ("py.typed", "_quenvale.pyi", "_build.py"):
    assert os.path.isfile(os.path.join(here, name)), name
assert quenvale._build.PYTHON == os.path.join(work, "env", "bin", "python3")
with quenvale.World.open(os.path.join(work, "start.qvs")) as world:
    stats = world.run(30)
    assert list(stats["cycle"]) == [0, 30], stats
    world.save(os.path.join(work, "pip.qvs"))
EOF
cmp "$work/tool.qvs" "$work/pip.qvs"
echo "pip install: built, installed, imported and ran"
