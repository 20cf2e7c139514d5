"""The package on the faxpage-io library: pages made of image files and of images in memory
by the rule the tool's create follows, and pages exported with the bytes the tool's extract
writes. The tool runs as a process (FAXPAGE_TOOL); every comparison is of whole files' bytes."""

import numpy as np
import pytest
from PIL import Image

import faxpage
from conftest import draw_page


def _grey_scan(width, height):
    """A grey page as a scanner gives it: a shaded background with dark strokes."""
    ramp = np.linspace(150, 255, width, dtype=np.float64)[None, :].repeat(height, axis=0)
    strokes = draw_page(height, width, 11)
    return np.where(strokes, 30, ramp).astype(np.uint8)


def _write_images(folder):
    """The images of the table: (name, what the page rule does with it)."""
    Image.fromarray(_grey_scan(900, 1100), "L").save(folder / "scan300.png", dpi=(300, 300))
    Image.fromarray(_grey_scan(400, 300), "L").save(folder / "screen72.png", dpi=(72, 72))
    Image.fromarray(_grey_scan(2000, 500), "L").save(folder / "nodpi.png")
    Image.fromarray(~draw_page(600, 2550, 12)).convert("1").save(
        folder / "wide.tif", compression="group4", dpi=(300, 300)
    )


# Each image, and the size of its page under the rule (fine, standard) and with its pixels kept.
IMAGES = [
    # name, fine, standard, kept
    ("scan300.png", (612, 719), (612, 359), (900, 1100)),  # 204/300 across, 196 or 98/300 down
    ("screen72.png", (400, 300), (400, 300), (400, 300)),  # a screen resolution keeps its pixels
    ("nodpi.png", (1728, 432), (1728, 432), (2000, 500)),  # no resolution: narrowed to a fax page
    # A letter-wide scan: 1734 x 392 at the fax resolution, then narrowed to 1728 across.
    ("wide.tif", (1728, 391), (1728, 195), (2550, 600)),
]

# Options of the tool and the package's arguments that mean the same.
OPTIONS = [
    ([], {}),
    (["--no-scale"], {"scale": False}),
    (["--standard", "--dither"], {"resolution": "standard", "dither": True}),
    (["--g3"], {"coding": "g3"}),
]


@pytest.fixture(scope="module")
def images(tmp_path_factory):
    folder = tmp_path_factory.mktemp("images")
    _write_images(folder)
    return folder


@pytest.mark.parametrize("name,fine,standard,kept", IMAGES, ids=[image[0] for image in IMAGES])
@pytest.mark.parametrize("flags,arguments", OPTIONS, ids=["rule", "no-scale", "standard-dither",
                                                         "g3"])
def test_create_makes_the_pages_the_tool_makes(tmp_path, tool, images, name, fine, standard, kept,
                                               flags, arguments):
    by_tool = tmp_path / "tool.fax"
    tool.run("create", by_tool, images / name, *flags)
    from_file = tmp_path / "file.fax"
    assert faxpage.create(from_file, images / name, **arguments) == 1
    # The image in memory, its resolution from Pillow's info["dpi"].
    in_memory = tmp_path / "memory.fax"
    with Image.open(images / name) as image:
        faxpage.create(in_memory, image, **arguments)
    expected = by_tool.read_bytes()
    assert from_file.read_bytes() == expected
    assert in_memory.read_bytes() == expected
    with faxpage.open(from_file) as f:
        if arguments.get("scale") is False:
            width, height = kept
        else:
            width, height = standard if arguments.get("resolution") == "standard" else fine
        assert f[0].height == height
        assert f[0].width == (width + 15) // 16 * 16


def test_append_of_files_and_images_matches_add(tmp_path, tool, images):
    by_tool = tmp_path / "tool.fax"
    tool.run("create", by_tool, images / "scan300.png")
    tool.run("add", by_tool, images / "wide.tif", images / "nodpi.png")
    by_package = tmp_path / "package.fax"
    faxpage.create(by_package, [images / "scan300.png"])
    with faxpage.open(by_package, "r+") as f:
        with Image.open(images / "nodpi.png") as nodpi:
            assert f.append([str(images / "wide.tif"), nodpi]) == 2
    assert by_package.read_bytes() == by_tool.read_bytes()


def test_a_file_that_is_no_image_names_itself(tmp_path):
    text = tmp_path / "notes.txt"
    text.write_text("no image here\n")
    with pytest.raises(ValueError, match="notes.txt: "):
        faxpage.create(tmp_path / "x.fax", text)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["notes.txt"]


@pytest.fixture
def fax(tmp_path, pages):
    """Three pages of two codings and both resolutions."""
    path = tmp_path / "pages.fax"
    faxpage.create(path, pages[:2], coding="g3")
    with faxpage.open(path, "r+") as f:
        f.append(pages[2], resolution="standard")
    return path


@pytest.mark.parametrize(
    "target,selection,indices,g4",
    [
        ("all.pdf", "1-3", None, False),
        ("all.tif", "1-3", None, False),
        ("some.pdf", "3,1", [2, 0], False),
        ("page-%d.png", "1-3", None, False),
        ("page-%03d.pbm", "2-3", [1, -1], False),
        ("each-%d.tif", "1-3", None, False),
        # Group 3 pages re-encoded as Group 4: the same rule, so the same bytes.
        ("g4.pdf", "1-3", None, True),
        ("g4.tif", "1-3", None, True),
    ],
)
def test_export_writes_the_bytes_extract_writes(
    tmp_path, tool, fax, target, selection, indices, g4
):
    tool_folder = tmp_path / "tool"
    package_folder = tmp_path / "package"
    tool_folder.mkdir()
    package_folder.mkdir()
    tool.run("extract", fax, selection, "-o", tool_folder / target, *(["--g4"] if g4 else []))
    with faxpage.open(fax) as f:
        f.export(package_folder / target, indices, g4=g4)
    written = sorted(p.name for p in tool_folder.iterdir())
    assert sorted(p.name for p in package_folder.iterdir()) == written
    assert written
    for name in written:
        assert (package_folder / name).read_bytes() == (tool_folder / name).read_bytes(), name
    if g4:
        plain = tmp_path / ("plain" + target[-4:])
        tool.run("extract", fax, selection, "-o", plain)
        assert (tool_folder / target).stat().st_size < plain.stat().st_size


@pytest.mark.parametrize("target", ["o" * 251 + ".pdf", "o" * 249 + "-%d.pbm"])
def test_export_writes_under_the_longest_names(tmp_path, fax, target):
    """Outputs named with the 255 bytes a name may have (once a page number is in) are staged
    under short names of their own and put in place, with the bytes a short name gets."""
    long_folder = tmp_path / "long"
    short_folder = tmp_path / "short"
    long_folder.mkdir()
    short_folder.mkdir()
    with faxpage.open(fax) as f:
        assert f.export(long_folder / target) == 3
        f.export(short_folder / ("x" + target.lstrip("o")))
    written = sorted(p.name for p in long_folder.iterdir())
    assert {len(name) for name in written} == {255}
    assert [p.read_bytes() for p in sorted(long_folder.iterdir())] == [
        p.read_bytes() for p in sorted(short_folder.iterdir())
    ]
    assert len(written) == (1 if target.endswith(".pdf") else 3)


def test_pdfa_export_writes_the_bytes_extract_pdfa_writes(tmp_path, tool, fax, monkeypatch):
    """PDF/A as the tool writes it: the same title (the file's name) and, at one document date
    (SOURCE_DATE_EPOCH, which both take), the same bytes; a PDF/A is a PDF only."""
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1798761600")  # 2027-01-01 00:00:00 UTC
    tool.run("extract", fax, "all", "-o", tmp_path / "tool.pdf", "--pdfa")
    with faxpage.open(fax) as f:
        f.export(tmp_path / "package.pdf", pdfa=True)
        with pytest.raises(ValueError, match="only a PDF output"):
            f.export(tmp_path / "pages.tif", pdfa=True)
    written = (tmp_path / "package.pdf").read_bytes()
    assert written == (tmp_path / "tool.pdf").read_bytes()
    assert written.startswith(b"%PDF-1.4")
    assert b"<pdfaid:part>1</pdfaid:part>" in written
    assert b"/Title (pages.fax)" in written
    assert b"/CreationDate (D:20270101000000+00'00')" in written
    assert not (tmp_path / "pages.tif").exists()


def test_export_refuses_what_one_file_cannot_hold(tmp_path, fax):
    with faxpage.open(fax) as f:
        with pytest.raises(ValueError, match="page number"):
            f.export(tmp_path / "one.png")
        with pytest.raises(ValueError, match="image format"):
            f.export(tmp_path / "pages.xyz")
        f.export(tmp_path / "pages.out", format="pdf", pages=0)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["pages.fax", "pages.out"]


def test_create_of_a_pdf_of_fax_pages_gives_back_the_pages(tmp_path, tool, fax):
    """A PDF whose pages are fax pages is read as their images, not rendered: the pages come back
    with their pixels and resolutions, in the bytes the tool's create writes of the same PDF."""
    pdf = tmp_path / "pages.pdf"
    tool.run("extract", fax, "all", "-o", pdf)
    tool.run("create", tmp_path / "tool.fax", pdf)
    faxpage.create(tmp_path / "package.fax", [pdf])
    assert (tmp_path / "package.fax").read_bytes() == (tmp_path / "tool.fax").read_bytes()
    with faxpage.open(fax) as original, faxpage.open(tmp_path / "package.fax") as back:
        assert len(back) == len(original)
        for before, after in zip(original, back):
            assert (after.width, after.height, after.fine) == (before.width, before.height,
                                                               before.fine)
            assert np.array_equal(after.to_numpy(), before.to_numpy())
