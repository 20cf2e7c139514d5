"""The errors a user meets: a missing file, a file that is no fax page file, a damaged page,
and requests that make no sense, each with the exception Python users expect."""

import errno
import os

import numpy as np
import pytest

import faxpage
from conftest import draw_page


def test_missing_file_is_file_not_found(tmp_path):
    missing = tmp_path / "missing.fax"
    for mode in ("r", "r+"):
        with pytest.raises(FileNotFoundError) as raised:
            faxpage.open(missing, mode)
        assert raised.value.errno == errno.ENOENT and raised.value.filename == missing
    with pytest.raises(FileNotFoundError):
        faxpage.open(tmp_path / "no-folder" / "new.fax", "a")
    with pytest.raises(FileNotFoundError):
        faxpage.create(tmp_path / "no-folder" / "new.fax", np.ones((16, 16), bool))
    assert not missing.exists()


def test_folder_is_no_file(tmp_path):
    with pytest.raises(IsADirectoryError):
        faxpage.open(tmp_path)


@pytest.mark.skipif(os.geteuid() == 0, reason="root writes every folder")
def test_unwritable_folder_is_permission_error_naming_the_file(tmp_path):
    folder = tmp_path / "locked"
    folder.mkdir()
    folder.chmod(0o500)
    try:
        with pytest.raises(PermissionError) as raised:
            faxpage.create(folder / "new.fax", np.ones((16, 16), bool))
        assert raised.value.filename == folder / "new.fax"
    finally:
        folder.chmod(0o700)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_file_is_permission_error(tmp_path):
    fax = tmp_path / "locked.fax"
    faxpage.create(fax, np.ones((16, 16), bool))
    fax.chmod(0)
    with pytest.raises(PermissionError):
        faxpage.open(fax)


@pytest.mark.parametrize(
    "content",
    [b"", b"hello, world\n", b"\x0b\x23", b"\x0b\x23\x65" + bytes(200), b"\x89PNG\r\n\x1a\n" + bytes(120)],
    ids=["empty", "text", "short signature", "wrong signature", "png"],
)
def test_no_fax_page_file_is_format_error(tmp_path, content):
    other = tmp_path / "other.fax"
    other.write_bytes(content)
    with pytest.raises(faxpage.FormatError, match="not a fax page file") as raised:
        faxpage.open(other)
    assert isinstance(raised.value, ValueError)
    if content:
        with pytest.raises(faxpage.FormatError):  # appending refuses it too, and leaves it alone
            faxpage.open(other, "a")
    else:
        with faxpage.open(other, "a") as f:  # an empty file is where appending starts
            assert len(f) == 0
    assert other.read_bytes() == content


def _damage(fax):
    """Zeroes the second half of page 1's data: no code of either coding is all zeros."""
    stored = bytearray(fax.read_bytes())
    with faxpage.open(fax) as f:
        data = f[0].raw_data()
    start = stored.find(data)
    stored[start + len(data) // 2 : start + len(data)] = bytes(len(data) - len(data) // 2)
    fax.write_bytes(stored)


@pytest.mark.parametrize("coding", ["g3", "g4"])
def test_damaged_page_carries_the_rows_decoded(tmp_path, tool, coding):
    drawn = draw_page(400, 256, 11)
    fax = tmp_path / "damaged.fax"
    faxpage.create(fax, [drawn, drawn], coding=coding)
    _damage(fax)
    assert tool.run("check", fax, check=False).returncode == 1  # the tool finds it damaged too
    with faxpage.open(fax) as f:
        with pytest.raises(faxpage.DamagedPageError) as raised:
            f[0].to_numpy()
        error = raised.value
        assert isinstance(error, faxpage.FormatError) and isinstance(error, ValueError)
        assert error.page == 1 and "page 1 is damaged" in str(error)
        assert 0 < error.rows_decoded < 400 and 0 < error.damaged_rows <= 400 - error.rows_decoded
        assert error.partial.shape == (400, 256) and error.partial.dtype == np.bool_
        np.testing.assert_array_equal(error.partial[: error.rows_decoded], drawn[: error.rows_decoded])
        # The page as the tool extracts it, warning of the damage, is the same partial page.
        np.testing.assert_array_equal(tool.extract(fax, 1, tmp_path), error.partial)
        np.testing.assert_array_equal(f[0].to_numpy(strict=False), error.partial)
        with pytest.raises(faxpage.DamagedPageError):
            f[0].to_pil()
        assert f[0].to_pil(strict=False).size == (256, 400)
        np.testing.assert_array_equal(f[1].to_numpy(), drawn)  # the next page is whole


@pytest.mark.parametrize("target", ["all.pdf", "all.tif", "page-%d.png", "page-%d.pbm"])
def test_strict_export_of_a_damaged_page_writes_nothing(tmp_path, tool, target):
    drawn = draw_page(400, 256, 11)
    fax = tmp_path / "damaged.fax"
    faxpage.create(fax, [drawn, drawn], coding="g4")
    _damage(fax)
    out = tmp_path / "out"
    out.mkdir()
    with faxpage.open(fax) as f:
        with pytest.raises(faxpage.DamagedPageError) as raised:
            f.export(out / target, strict=True)
        assert raised.value.page == 1 and "page 1 is damaged" in str(raised.value)
        assert list(out.iterdir()) == []
        # The tool's --strict agrees, and without it both write the page as far as it decodes.
        assert tool.run("extract", fax, "all", "-o", out / target, "--strict",
                        check=False).returncode == 1
        assert list(out.iterdir()) == []
        with pytest.warns(RuntimeWarning, match="page 1 is damaged"):
            assert f.export(out / target) == 2
        assert list(out.iterdir())


def test_data_past_the_end_of_the_file_are_format_error(tmp_path):
    fax = tmp_path / "cut.fax"
    faxpage.create(fax, draw_page(300, 256, 12))
    stored = fax.read_bytes()
    with faxpage.open(fax) as f:
        data_size = len(f[0].raw_data())
    fax.write_bytes(stored[: 128 + data_size // 2])
    with faxpage.open(fax) as f:
        with pytest.raises(faxpage.FormatError, match="past the end"):
            f[0].raw_data()
        with pytest.raises(faxpage.DamagedPageError):
            f[0].to_numpy()


@pytest.mark.parametrize(
    "call,exception,words",
    [
        (lambda p: faxpage.open(p, "w"), ValueError, "mode"),
        (lambda p: faxpage.open(f"{p}\0.fax"), ValueError, "null byte"),
        (lambda p: faxpage.create(f"{p}\0.fax", np.ones((16, 16), bool)), ValueError, "null byte"),
        (lambda p: faxpage.create(p, np.ones((16, 16), bool), coding="g5"), ValueError, "coding"),
        (lambda p: faxpage.create(p, np.ones((16, 16), bool), resolution="high"), ValueError,
         "resolution"),
        (lambda p: faxpage.create(p, np.ones((2, 16, 16), bool)), ValueError, "2 dimensions"),
        (lambda p: faxpage.create(p, np.ones((16, 16), np.float32)), TypeError, "float32"),
        (lambda p: faxpage.create(p, np.ones((0, 16), bool)), ValueError, "empty"),
        (lambda p: faxpage.create(p, np.ones((1, 65521), bool), scale=False), ValueError,
         "holds at most 65520"),
        (lambda p: faxpage.create(p, p.parent / "scan.png"), FileNotFoundError, "scan.png"),
        (lambda p: faxpage.create(p, 42), TypeError, "int"),
    ],
    ids=["mode", "null byte", "null byte in create", "coding", "resolution", "3-d array",
         "float array", "empty image", "too wide",
         "file name", "number"],
)
def test_requests_that_make_no_sense(tmp_path, call, exception, words):
    with pytest.raises(exception, match=words):
        call(tmp_path / "x.fax")
    assert os.listdir(tmp_path) == []
