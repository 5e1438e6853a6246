"""The build step of the Python package: CMake builds the core module
`_quenvale` (that target alone) for the interpreter that runs pip, and it is
put beside the package's Python files. The metadata is in pyproject.toml."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    """The version of the whole project, from its CMakeLists.txt."""
    found = re.search(r"project\(quenvale VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    if found is None:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class cmake_build_ext(build_ext):
    """Builds `_quenvale` with CMake in the build's temporary folder."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DQV_BENCH=OFF", "-DQV_EXAMPLES=OFF", "-DQV_SHELL=OFF",
        ]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(
            ["cmake", "--build", str(build), "--target", "_quenvale", "--parallel", jobs],
            check=True)
        built = build / "python" / "quenvale"
        module = pathlib.Path(self.get_ext_fullpath(ext.name))
        module.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built / module.name, module)
        # What the build was made for, which the package names when an
        # interpreter lacks what it needs.
        shutil.copyfile(built / "_build.py", module.parent / "_build.py")


# setuptools' own folders go under build/, beside CMake's, rather than into
# the sources.
SCRATCH = ROOT / "build" / "pip"
SCRATCH.mkdir(parents=True, exist_ok=True)

setup(
    version=version(),
    options={"build": {"build_base": str(SCRATCH)}, "egg_info": {"egg_base": str(SCRATCH)}},
    ext_modules=[Extension("quenvale._quenvale", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
)
