"""The rules of the file the package shares with the tool through the library: what check finds
wrong with a file, and fax page files among the inputs of create and append."""

import os
import shutil

import pytest
from PIL import Image

import faxpage
from conftest import draw_page, write_pbm

_REGRESSIONS = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "regressions")


def _regression(name, folder):
    """A copy of a crafted file of the regression suite in folder."""
    copy = folder / name
    shutil.copyfile(os.path.join(_REGRESSIONS, name), copy)
    return copy


def _tool_findings(tool, fax):
    """What ``faxpage check`` prints about fax, each line without the file's name, less the
    closing summary."""
    result = tool.run("check", fax, check=False)
    prefix = f"{fax}: "
    lines = result.stdout.splitlines()
    assert lines and all(line.startswith(prefix) for line in lines), result.stdout
    return [line[len(prefix) :] for line in lines[:-1]]


def _damaged_file(folder):
    """A two-page file whose second page's codes are garbage from its middle on."""
    fax = folder / "damaged.fax"
    faxpage.create(fax, [draw_page(200, 208, 4), draw_page(200, 208, 5)])
    with faxpage.open(fax) as f:
        page = f[1]._info
        middle = page.data_offset + page.data_size // 2
    with open(fax, "r+b") as out:
        out.seek(middle)
        out.write(b"\x00\x01" * 8)
    return fax


@pytest.mark.parametrize(
    "name",
    [
        "check-chain-ends-before-recorded-page-count.fax",
        "check-chain-not-running-forward.fax",
        "check-last-page-cut-short.fax",
        "check-page-data-run-past-data-size.fax",
        "check-page-header-after-chain-end.fax",
        "check-thumbnail-offset-disagrees.fax",
        None,  # a damaged page
    ],
)
def test_check_finds_what_the_tool_finds(tmp_path, tool, name):
    fax = _damaged_file(tmp_path) if name is None else _regression(name, tmp_path)
    with faxpage.open(fax) as f:
        found = f.check()
    assert found, "every case has something wrong"
    assert found == _tool_findings(tool, fax)
    if name is None:
        assert found[0].startswith("page 2 is damaged: ")


def test_check_of_a_sound_file_finds_nothing(tmp_path, tool):
    fax = tmp_path / "sound.fax"
    faxpage.create(fax, [draw_page(100, 208, 6)])
    with faxpage.open(fax) as f:
        assert f.check() == []
    assert _tool_findings(tool, fax) == []


@pytest.fixture
def inputs(tmp_path, tool):
    """Inputs of every kind: a G3 and a G4 fax page file, a PNG, and a crafted file whose
    page's codes run past their recorded size (copied as stored, not mended)."""
    pbm = tmp_path / "page.pbm"
    write_pbm(pbm, draw_page(150, 1728, 7))
    g3 = tmp_path / "g3.fax"
    tool.run("create", g3, pbm, "--g3")
    g4 = tmp_path / "g4.fax"
    tool.run("create", g4, pbm, "--standard")
    png = tmp_path / "b.png"
    Image.fromarray(~draw_page(120, 400, 8)).convert("1").save(png)
    crafted = _regression("check-page-data-run-past-data-size.fax", tmp_path)
    return [g3, png, g4, crafted]


@pytest.mark.parametrize("coding", [None, "g3", "g4"])
def test_create_of_fax_files_and_images_writes_the_tools_bytes(tmp_path, tool, inputs, coding):
    by_tool = tmp_path / "tool.fax"
    tool.run("create", by_tool, *inputs, *([f"--{coding}"] if coding else []))
    by_package = tmp_path / "package.fax"
    assert faxpage.create(by_package, inputs, coding=coding) == len(faxpage.open(by_tool))
    assert by_package.read_bytes() == by_tool.read_bytes()


def test_a_fax_page_is_appended_as_stored(tmp_path, inputs):
    g3, _, g4, crafted = inputs
    stored = []
    for source in (g3, g4, crafted):
        with faxpage.open(source) as given:
            stored += [(page.compression, page.dpi, page.raw_data()) for page in given]
    with faxpage.open(tmp_path / "made.fax", "a") as f:
        assert f.append([g3, g4, crafted]) == len(stored)
        kept = [(page.compression, page.dpi, page.raw_data()) for page in f]
    assert kept == stored
    with faxpage.open(tmp_path / "made.fax", "a") as f:
        f.append(g3, coding="g4")
        assert f[-1].compression == "g4"
        assert (f[-1].to_numpy() == f[0].to_numpy()).all()


def test_append_of_a_damaged_fax_page_recoded_warns(tmp_path):
    fax = _damaged_file(tmp_path)
    with faxpage.open(tmp_path / "made.fax", "a") as f:
        with pytest.warns(RuntimeWarning, match=r"damaged\.fax: page 2 is damaged: "):
            assert f.append(fax, coding="g3") == 2
        assert [page.compression for page in f] == ["g3", "g3"]
