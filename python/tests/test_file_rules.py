"""The rules about files the package shares with the tool through the library: a file open for
changes holds the edit lock the tool takes, so neither edits it under the other; an edit the
tool was killed in while writing it back is finished by the next open; create puts a
new file in place keeping the old one's mode; errors carry the system's reason; the Pillow
plugin reads file objects through their descriptor or a pipe."""

import errno
import os
import stat
import subprocess
import tempfile
import time

import numpy as np
import pytest
from PIL import Image

import faxpage
import faxpage.pillow
from conftest import draw_page, write_pbm

BUSY = "the file is being changed by another faxpage process"


@pytest.fixture
def fax(tmp_path):
    path = tmp_path / "f.fax"
    faxpage.create(path, [draw_page(64, 64, 1), draw_page(64, 64, 2)])
    return path


@pytest.fixture
def image(tmp_path):
    path = tmp_path / "page.pbm"
    write_pbm(path, draw_page(32, 32, 3))
    return path


@pytest.mark.parametrize("mode", ["r+", "a"])
def test_the_tool_does_not_edit_a_file_open_for_changes(fax, image, tool, mode):
    before = fax.read_bytes()
    with faxpage.open(fax, mode):
        for args in (("add", fax, image), ("delete", fax, "1"), ("delete", fax, "1", "--in-place")):
            run = tool.run(*args, check=False)
            assert run.returncode == 1
            assert run.stderr == f"faxpage: {fax}: {BUSY}\n"
        assert fax.read_bytes() == before
    # Closed, the lock is gone with it.
    tool.run("add", fax, image)
    with faxpage.open(fax) as f:
        assert len(f) == 3


def test_a_reader_does_not_keep_the_tool_out(fax, image, tool):
    with faxpage.open(fax) as f:
        tool.run("add", fax, image)
        assert len(f) == 2  # the reader keeps the file it opened
    with faxpage.open(fax) as f:
        assert len(f) == 3


@pytest.fixture
def paused_edit(tmp_path, fax, image):
    """The test build of the tool adding to fax, paused with its complete hidden copy (and the
    lock) held; killed afterwards."""
    fault_tool = os.environ.get("FAXPAGE_FAULT_TOOL")
    if not fault_tool:
        pytest.skip("FAXPAGE_FAULT_TOOL names no test build of the tool")
    marker = tmp_path / "paused"
    env = dict(os.environ, FAXPAGE_TEST_PAUSE_BEFORE_COMMIT=str(marker))
    process = subprocess.Popen([fault_tool, "add", str(fax), str(image)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(1000):
            if marker.exists():
                break
            time.sleep(0.01)
        assert marker.exists(), "the edit never paused"
        yield process
    finally:
        process.kill()
        process.wait()


def test_the_package_does_not_edit_a_file_the_tool_is_changing(paused_edit, fax):
    before = fax.read_bytes()
    for call in (lambda: faxpage.open(fax, "r+"), lambda: faxpage.open(fax, "a"),
                 lambda: faxpage.create(fax, draw_page(16, 16, 4))):
        with pytest.raises(BlockingIOError) as raised:
            call()
        assert raised.value.filename == fax and BUSY in raised.value.strerror
    assert fax.read_bytes() == before
    with faxpage.open(fax) as f:  # reading is not refused
        assert len(f) == 2


def test_create_keeps_the_mode_of_the_file_it_replaces(tmp_path, fax):
    fax.chmod(0o640)
    faxpage.create(fax, draw_page(16, 16, 5))
    assert stat.S_IMODE(fax.stat().st_mode) == 0o640
    fresh = tmp_path / "fresh.fax"
    umask = os.umask(0o022)
    try:
        faxpage.create(fresh, draw_page(16, 16, 6))
    finally:
        os.umask(umask)
    assert stat.S_IMODE(fresh.stat().st_mode) == 0o644
    assert not [name for name in os.listdir(tmp_path) if name.startswith(".")]


def test_create_follows_a_symbolic_link(tmp_path, fax):
    link = tmp_path / "link.fax"
    link.symlink_to(fax)
    faxpage.create(link, [draw_page(16, 16, 7)] * 3)
    assert link.is_symlink()
    with faxpage.open(fax) as f:
        assert len(f) == 3


@pytest.mark.parametrize("mode", ["r", "r+", "a"])
def test_a_folder_is_a_directory_error(tmp_path, mode):
    with pytest.raises(IsADirectoryError) as raised:
        faxpage.open(tmp_path, mode)
    assert raised.value.errno == errno.EISDIR and raised.value.filename == tmp_path


def test_pillow_reads_a_file_object_by_its_descriptor(fax):
    expected = draw_page(64, 64, 2)
    with tempfile.TemporaryFile() as anonymous:  # a descriptor and no name
        anonymous.write(fax.read_bytes())
        anonymous.seek(5)
        with Image.open(anonymous) as image:
            assert image.n_frames == 2
            image.seek(1)
            np.testing.assert_array_equal(~np.asarray(image), expected)


def test_pillow_hands_bytes_without_a_descriptor_through_a_pipe(fax):
    import io

    large = fax.parent / "large.fax"
    pages = [draw_page(1100, 1728, seed) for seed in range(8)]  # more than a pipe holds
    faxpage.create(large, pages)
    with Image.open(io.BytesIO(large.read_bytes())) as image:
        assert image.n_frames == 8
        image.seek(7)
        np.testing.assert_array_equal(~np.asarray(image), pages[7])
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(io.BytesIO(b"\x0b\x23\x64" + bytes(10)))


def _kill_in_write_back(tmp_path, *args):
    """Runs the test build of the tool with args and kills it (SIGKILL) half way through
    writing its edit back into the file."""
    fault_tool = os.environ.get("FAXPAGE_FAULT_TOOL")
    if not fault_tool:
        pytest.skip("FAXPAGE_FAULT_TOOL names no test build of the tool")
    marker = tmp_path / "in-write-back"
    marker.unlink(missing_ok=True)
    env = dict(os.environ, FAXPAGE_TEST_PAUSE_IN_WRITE_BACK=str(marker))
    process = subprocess.Popen([fault_tool, *map(str, args)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(1000):
            if marker.exists():
                break
            time.sleep(0.01)
        assert marker.exists(), "the write-back never paused"
    finally:
        process.kill()
        process.wait()


@pytest.mark.parametrize("mode", ["r", "r+", "a"])
def test_opening_finishes_an_edit_killed_in_its_write_back(tmp_path, fax, image, tool, mode):
    # A hard link makes the tool write the edit back into the file rather than rename a copy.
    twin = tmp_path / "twin.fax"
    os.link(fax, twin)
    expected_dir = tmp_path / "expected"
    expected_dir.mkdir()
    expected = expected_dir / "f.fax"
    expected.write_bytes(fax.read_bytes())
    tool.run("add", expected, image)
    entries = sorted(os.listdir(tmp_path))
    _kill_in_write_back(tmp_path, "add", fax, image)
    assert list(tmp_path.glob(".faxpage-journal-*"))

    with pytest.warns(RuntimeWarning, match="f.fax: finished an interrupted edit from its journal"):
        f = faxpage.open(fax, mode)
    with f:
        assert len(f) == 3
        assert any("finished an interrupted edit" in note for note in f.notes)
    assert fax.read_bytes() == expected.read_bytes() == twin.read_bytes()
    assert sorted(set(os.listdir(tmp_path)) - {"in-write-back"}) == entries


def test_create_through_a_link_to_a_missing_file_names_it(tmp_path):
    link = tmp_path / "x.fax"
    link.symlink_to(tmp_path / "gone" / "b.fax")
    with pytest.raises(OSError) as raised:
        faxpage.create(link, [draw_page(16, 16, 7)])
    assert f"is a symbolic link to missing {tmp_path / 'gone' / 'b.fax'}" in str(raised.value)
    assert sorted(os.listdir(tmp_path)) == ["x.fax"]
