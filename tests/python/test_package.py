"""The package as a package: its launcher, its refusal of an interpreter that
lacks what it needs, its names, docstrings and type stubs."""

import ast
import doctest
import inspect
import os
import re
import subprocess
import sys
import textwrap

import pytest

import quenvale
from conftest import SOURCE

PACKAGE = os.path.dirname(quenvale.__file__)


def launcher():
    path = os.environ.get("QV_LAUNCHER")
    if not path:
        pytest.fail("QV_LAUNCHER names the build's bin/quenvale-python (ctest sets it)")
    return path


def test_the_readme_quick_start_works_as_written_whatever_python3_comes_first(tmp_path):
    # Another python3 first on PATH, as a version manager puts its own, and
    # nothing on PYTHONPATH.
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin" / "python3").write_text("#!/bin/sh\necho 'not this one' >&2\nexit 9\n")
    (tmp_path / "bin" / "python3").chmod(0o755)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PATH"] = f"{tmp_path / 'bin'}:{env['PATH']}"

    readme = (SOURCE / "README.md").read_text()
    block = re.search(r"## Python\n\n```\n(.*?)```", readme, re.S).group(1)
    assert block.splitlines()[:2] == ["make build", "build/bin/quenvale-python"]
    session = "\n".join(block.splitlines()[2:]) + "\n"
    assert doctest.DocTestParser().get_examples(session), "the quick start has no >>> lines"
    check = textwrap.dedent("""
        import doctest, sys
        test = doctest.DocTestParser().get_doctest(sys.stdin.read(), {}, "README", None, 0)
        runner = doctest.DocTestRunner()
        runner.run(test)
        sys.exit(1 if runner.failures else 0)
    """)
    done = subprocess.run([launcher(), "-c", check], input=session, cwd=tmp_path, env=env,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    assert (tmp_path / "population.png").read_bytes()[:4] == b"\x89PNG"


def run_python(interpreter, code, tmp_path):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(PACKAGE))
    return subprocess.run([interpreter, "-c", code], cwd=tmp_path, env=env, capture_output=True,
                          text=True)


@pytest.mark.parametrize("missing,code,told", [
    ("numpy", "import quenvale", "quenvale needs numpy"),
    ("pandas", "import quenvale", "quenvale needs pandas"),
    ("matplotlib", "import quenvale; quenvale.plot", "quenvale.plot needs matplotlib"),
    ("quenvale._quenvale", "import quenvale", "quenvale's core module was built for"),
])
def test_an_interpreter_that_lacks_a_package_is_told_in_one_import_error(
        tmp_path, missing, code, told):
    # The build's own interpreter, with the package taken away.
    done = run_python(sys.executable, f"import sys; sys.modules[{missing!r}] = None; {code}",
                      tmp_path)
    assert done.returncode == 1
    assert done.stderr.count("Traceback") == 1, done.stderr
    last = done.stderr.splitlines()[-1]
    assert last.startswith(f"ImportError: {told}"), last
    assert sys.executable in last


def test_another_interpreter_without_numpy_is_sent_to_the_builds(tmp_path):
    # A virtual environment that does not see the system's packages stands
    # for a version manager's Python.
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", tmp_path / "env"], check=True)
    other = str(tmp_path / "env" / "bin" / "python")
    done = run_python(other, "import quenvale", tmp_path)
    assert done.returncode == 1
    assert done.stderr.count("Traceback") == 1, done.stderr
    assert done.stderr.splitlines()[-1] == (
        f"ImportError: quenvale needs numpy, which this Python ({other}) cannot import, but "
        f"the package was built for {quenvale._build.PYTHON}: start that one ({launcher()} "
        f"starts it with this package on its path), or install numpy for this one")


def test_all_is_every_public_name_and_every_public_name_has_a_docstring():
    public = {name for name, value in vars(quenvale).items()
              if not name.startswith("_") and not inspect.ismodule(value)
              and name != "annotations"}  # the module's own `from __future__`
    assert set(quenvale.__all__) == public | {"plot", "lineage", "__version__"}
    for name in quenvale.__all__:
        assert hasattr(quenvale, name), name

    undocumented = []
    for owner in (quenvale, quenvale.plot, quenvale.stats, quenvale.study, quenvale.errors,
                  quenvale.lineage):
        for name, value in vars(owner).items():
            if name.startswith("_") or inspect.ismodule(value) or not callable(value):
                continue
            if getattr(value, "__module__", owner.__name__) != owner.__name__:
                continue  # imported from elsewhere
            if not inspect.getdoc(value):
                undocumented.append(f"{owner.__name__}.{name}")
            if inspect.isclass(value):
                for member, attribute in vars(value).items():
                    if not member.startswith("_") and not inspect.getdoc(attribute):
                        undocumented.append(f"{owner.__name__}.{name}.{member}")
    # The core module's names too; pybind11 puts a signature line before a
    # function's own text.
    core = quenvale._quenvale
    for owner, names in ((core, ["replace_file", "cores", "check_script", "sweep", "merge"]),
                         (core.CoreWorld, [n for n in vars(core.CoreWorld) if n[0] != "_"])):
        for name in names:
            doc = inspect.getdoc(getattr(owner, name)) or ""
            first, _, rest = doc.partition("\n\n")
            if not (rest if re.match(r"\w+\(.*\) ->", first) else doc).strip():
                undocumented.append(f"{owner.__name__}.{name}")
    assert not undocumented


def stub_parameters(tree):
    """(name, parameters) of every function of a stub, methods as Class.name,
    without self."""
    found = {}
    for node in tree.body:
        functions = [(node.name, node)] if isinstance(node, ast.FunctionDef) else []
        if isinstance(node, ast.ClassDef):
            functions = [(f"{node.name}.{f.name}", f) for f in node.body
                         if isinstance(f, ast.FunctionDef)
                         and not any(getattr(d, "id", "") == "property" for d in f.decorator_list)]
        for name, function in functions:
            found[name] = [a.arg for a in function.args.args if a.arg != "self"]
    return found


def runtime_parameters(doc):
    """The parameter names of pybind11's signature line."""
    inside = doc.split("\n", 1)[0].split("(", 1)[1].rsplit(") ->", 1)[0]
    names, depth, piece = [], 0, ""
    for c in inside + ",":
        if c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        if c == "," and depth == 0:
            if piece.strip():
                names.append(piece.split(":")[0].strip())
            piece = ""
        else:
            piece += c
    return [n for n in names if n != "self"]


def test_the_stubs_are_the_core_modules_and_the_package_type_checks(tmp_path):
    stub = ast.parse((SOURCE / "python" / "quenvale" / "_quenvale.pyi").read_text())
    for name, parameters in stub_parameters(stub).items():
        runtime = quenvale._quenvale
        for part in name.split("."):
            runtime = getattr(runtime, part)
        assert parameters == runtime_parameters(runtime.__doc__), name

    config = ["--mypy-config-file", SOURCE / "pyproject.toml"]
    stubtest = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "quenvale._quenvale", *config,
         "--allowlist", SOURCE / "python" / "stubtest-allowlist.txt"],
        cwd=tmp_path, capture_output=True, text=True)
    assert stubtest.returncode == 0, stubtest.stdout + stubtest.stderr
    mypy = subprocess.run(
        [sys.executable, "-m", "mypy", "--config-file", SOURCE / "pyproject.toml",
         "--cache-dir", tmp_path / "cache", "-p", "quenvale"],
        cwd=tmp_path, capture_output=True, text=True)
    assert mypy.returncode == 0, mypy.stdout + mypy.stderr
    assert os.path.isfile(os.path.join(PACKAGE, "py.typed"))
