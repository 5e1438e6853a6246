"""The example notebook runs from top to bottom in a fresh kernel and draws
its three pictures."""


import nbclient
import nbformat

from conftest import EXAMPLES


def test_the_example_notebook_runs_and_draws(monkeypatch):
    # The kernel shows figures inline only with the backend it chooses itself.
    monkeypatch.delenv("MPLBACKEND", raising=False)
    monkeypatch.setenv("PYDEVD_DISABLE_FILE_VALIDATION", "1")
    notebook = nbformat.read(EXAMPLES / "notebook.ipynb", as_version=4)
    nbclient.NotebookClient(notebook, timeout=600, kernel_name="python3").execute()
    outputs = [o for cell in notebook.cells for o in cell.get("outputs", [])]
    assert not [o for o in outputs if o.get("output_type") == "error"]
    images = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(images) == 3
    # The week's table: a row every hour, and the last after 10080 cycles.
    tables = [o["data"]["text/html"] for o in outputs if "text/html" in o.get("data", {})]
    assert tables and "10080" in tables[0]
