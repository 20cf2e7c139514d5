"""A dask bag over a folder of fax files, computed by worker processes, as the README shows."""

import os

import dask
import dask.bag
import numpy as np
import pytest
from PIL import Image

import faxpage
import fax_archive
from conftest import draw_page


@pytest.fixture
def archive(tmp_path, monkeypatch):
    """A folder of five files of 1 to 5 pages; worker processes find the tasks' module."""
    folder = tmp_path / "archive"
    folder.mkdir()
    drawn = {}
    for number in range(1, 6):
        path = str(folder / f"fax{number}.fax")
        drawn[path] = [draw_page(60 + 10 * page, 128, 10 * number + page) for page in range(number)]
        faxpage.create(path, drawn[path], coding="g4" if number % 2 else "g3")
    here = os.path.dirname(fax_archive.__file__)
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([here, os.environ.get("PYTHONPATH", "")]))
    return folder, drawn


def test_count_pages_with_worker_processes(archive):
    folder, drawn = archive
    paths = sorted(str(path) for path in folder.glob("*.fax"))
    bag = dask.bag.from_sequence(paths, npartitions=3)
    counts = dict(bag.map(fax_archive.count_pages).compute(scheduler="processes"))
    assert counts == {path: len(pages) for path, pages in drawn.items()}
    total = bag.map(fax_archive.count_pages).pluck(1).sum()
    with dask.config.set(scheduler="processes"):
        assert total.compute() == 15


def test_write_pngs_and_measure_with_worker_processes(archive, tmp_path):
    folder, drawn = archive
    out = tmp_path / "png"
    out.mkdir()
    bag = dask.bag.from_sequence(sorted(str(p) for p in folder.glob("*.fax")), npartitions=5)
    written = bag.map(fax_archive.write_pngs, str(out)).flatten().compute(scheduler="processes")
    assert len(written) == 15
    for path, pages in drawn.items():
        stem = os.path.splitext(os.path.basename(path))[0]
        for number, page in enumerate(pages, 1):
            with Image.open(out / f"{stem}-{number}.png") as png:
                assert png.info["dpi"] == pytest.approx((204, 196), abs=0.5)
                np.testing.assert_array_equal(~np.asarray(png.convert("1")), page)
    fractions = bag.map(fax_archive.black_fraction).flatten().compute(scheduler="processes")
    assert len(fractions) == 15
    for path, number, fraction in fractions:
        assert fraction == pytest.approx(drawn[path][number - 1].mean())
