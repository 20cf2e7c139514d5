"""The README's Python examples, run unchanged as scripts by a fresh interpreter in a folder
holding the files they name: what users copy from it must work as it stands."""

import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import faxpage
from conftest import draw_page

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def _python_examples():
    text = README.read_text(encoding="utf-8")
    start = text.index("## Python:")
    end = text.find("\n## ", start + 1)
    return re.findall(r"^```python\n(.*?)^```$", text[start:end], re.S | re.M)


EXAMPLES = _python_examples()


@pytest.fixture
def folder(tmp_path):
    """A folder with what the examples open: letter.fax (3 pages), scan.png (a grey scan) and
    archive/ (four files of 1 to 4 pages)."""
    faxpage.create(str(tmp_path / "letter.fax"), [draw_page(200, 1728, n) for n in range(3)])
    grey = np.random.default_rng(7).integers(0, 256, (240, 400), dtype=np.uint8)
    Image.fromarray(grey).convert("RGB").save(tmp_path / "scan.png")
    (tmp_path / "archive").mkdir()
    for count in range(1, 5):
        pages = [draw_page(80, 256, 10 * count + n) for n in range(count)]
        faxpage.create(str(tmp_path / "archive" / f"fax{count}.fax"), pages)
    return tmp_path


def _run(folder, source):
    script = folder / "example.py"
    script.write_text(source, encoding="utf-8")
    # The package the tests import, wherever it is, found from the example's folder too.
    package_folder = os.path.dirname(os.path.dirname(os.path.abspath(faxpage.__file__)))
    environment = dict(os.environ, PYTHONPATH=package_folder)
    result = subprocess.run(
        [sys.executable, str(script)],
        cwd=folder,
        env=environment,
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert result.returncode == 0, f"the example failed:\n{source}\n{result.stderr}"
    return result.stdout


def test_the_readme_shows_the_three_examples():
    assert len(EXAMPLES) == 3
    assert "faxpage.create" in EXAMPLES[0]
    assert "faxpage.pillow" in EXAMPLES[1]
    assert "dask.bag" in EXAMPLES[2]


def test_reading_and_editing_example(folder, tool):
    output = _run(folder, EXAMPLES[0])
    assert output.startswith("3 pages\n")
    assert "1 1728 200 g4 (204, 196) True" in output
    with Image.open(folder / "last.png") as last:
        assert last.mode == "1" and last.size == (1728, 200)
    # memo.fax: scan and pixels, then two more, scan.png's page and letter.fax's three, then
    # the first deleted; it checks sound.
    assert "7 pages in memo.fax\n[]\n" in output
    tool.run("check", folder / "memo.fax")
    with faxpage.open(str(folder / "memo.fax")) as memo, \
            faxpage.open(str(folder / "letter.fax")) as letter:
        assert [page.compression for page in memo] == ["g4", "g3", "g3", "g4"] + ["g4"] * 3
        assert [page.fine for page in memo] == [True, False, False, True] + [True] * 3
        assert [page.raw_data() for page in memo[4:]] == [page.raw_data() for page in letter]
        np.testing.assert_array_equal(memo[0].to_numpy(), letter[0].to_numpy())
        np.testing.assert_array_equal(memo[2].to_numpy(), ~letter[0].to_numpy())
        assert memo[3].size == (400, 240)  # scan.png's pixels, widened to 400 (a multiple of 16)
    # The exports are what the tool extracts.
    tool.run("extract", folder / "memo.fax", "all", "-o", folder / "tool.pdf")
    assert (folder / "memo.pdf").read_bytes() == (folder / "tool.pdf").read_bytes()
    tool.run("extract", folder / "memo.fax", "1,7", "-o", folder / "tool-%02d.png")
    for number in (1, 7):
        assert (folder / f"page-{number:02d}.png").read_bytes() == (
            folder / f"tool-{number:02d}.png"
        ).read_bytes()


def test_pillow_example(folder):
    output = _run(folder, EXAMPLES[1])
    assert output == "FAXPAGE 3 pages at (204, 196) dpi\n"
    with faxpage.open(str(folder / "letter.fax")) as letter:
        for page in letter:
            with Image.open(folder / f"letter-{page.number}.png") as png:
                assert png.info["dpi"] == pytest.approx((204, 196), abs=0.5)
                np.testing.assert_array_equal(~np.asarray(png.convert("1")), page.to_numpy())


def test_dask_example_with_worker_processes(folder):
    output = _run(folder, EXAMPLES[2])
    assert output == "10 pages, 10 PNGs\n"
    assert len(list((folder / "png").glob("fax*-*.png"))) == 10
