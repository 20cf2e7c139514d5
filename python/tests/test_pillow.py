"""The Pillow plugin: PIL.Image.open reads fax page files, every page a frame, against the
tool's extraction."""

import io

import numpy as np
import pytest
from PIL import Image, ImageFile, ImageSequence

import faxpage
import faxpage.pillow
from conftest import draw_page


@pytest.fixture
def fax(tmp_path, pages):
    path = tmp_path / "frames.fax"
    faxpage.create(path, pages[:2], coding="g3", resolution="standard")
    with faxpage.open(path, "r+") as f:
        f.append(pages[2], coding="g4", resolution="fine")
    return path


def test_every_page_is_a_frame(fax, tool, pages, tmp_path):
    with Image.open(fax) as image:
        assert image.format == "FAXPAGE"
        assert image.n_frames == 3 and image.is_animated
        for index, (dpi, compression) in enumerate(
            [((204, 98), "group3"), ((204, 98), "group3"), ((204, 196), "group4")]
        ):
            image.seek(index)
            assert image.tell() == index
            assert image.mode == "1" and image.size == pages[index].shape[::-1]
            assert image.info["dpi"] == dpi and image.info["compression"] == compression
            pixels = ~np.asarray(image)  # Pillow's "1" is True for white
            np.testing.assert_array_equal(pixels, tool.extract(fax, index + 1, tmp_path))
        with pytest.raises(EOFError):
            image.seek(3)
        fax_file = image._fax
    assert fax_file.closed  # leaving the with block closes the fax file too


def test_frames_in_any_order_and_through_image_sequence(fax, pages):
    with Image.open(fax) as image:
        for index in (2, 0, 1, 2):
            image.seek(index)
            np.testing.assert_array_equal(~np.asarray(image), pages[index])
        frames = [~np.asarray(frame) for frame in ImageSequence.Iterator(image)]
    assert len(frames) == 3
    for frame, page in zip(frames, pages):
        np.testing.assert_array_equal(frame, page)


def test_file_objects_and_bytes(fax, pages):
    with open(fax, "rb") as stream, Image.open(stream) as image:
        assert image.n_frames == 3
        np.testing.assert_array_equal(~np.asarray(image), pages[0])
    with Image.open(io.BytesIO(fax.read_bytes())) as image:
        image.seek(2)
        np.testing.assert_array_equal(~np.asarray(image), pages[2])


def test_pages_convert_and_save_as_other_formats(fax, pages, tmp_path):
    with Image.open(fax) as image:
        image.seek(1)
        image.convert("L").save(tmp_path / "page2.png")
    with Image.open(tmp_path / "page2.png") as png:
        np.testing.assert_array_equal(np.asarray(png) < 128, pages[1])


def test_other_formats_are_left_to_their_plugins(tmp_path):
    Image.new("L", (10, 10)).save(tmp_path / "grey.png")
    with Image.open(tmp_path / "grey.png") as image:
        assert image.format == "PNG"
    (tmp_path / "junk.fax").write_bytes(b"\x0b\x23\x64" + bytes(20))  # a signature, no header
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(tmp_path / "junk.fax")


def test_damaged_page_loads_only_when_truncated_images_are_allowed(tmp_path, monkeypatch):
    drawn = draw_page(300, 128, 21)
    fax = tmp_path / "damaged.fax"
    faxpage.create(fax, drawn)
    stored = bytearray(fax.read_bytes())
    with faxpage.open(fax) as f:
        size = len(f[0].raw_data())
    stored[128 + size // 2 : 128 + size] = bytes(size - size // 2)
    fax.write_bytes(stored)
    with Image.open(fax) as image:
        with pytest.raises(OSError, match="damaged"):
            image.load()
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with faxpage.open(fax) as f:
        partial = f[0].to_numpy(strict=False)
    with Image.open(fax) as image:
        np.testing.assert_array_equal(~np.asarray(image), partial)
