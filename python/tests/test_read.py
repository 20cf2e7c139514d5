"""Reading files the tool wrote: what each page records and its pixels, against the tool's own
listing and extraction, and its raw data against libtiff (through Pillow)."""

import struct
import threading

import numpy as np
import pytest
from PIL import Image

import faxpage
from conftest import write_pbm

CODINGS = [("--g3", "g3"), ("--g4", "g4")]
RESOLUTIONS = [("--fine", True, 196), ("--standard", False, 98)]


@pytest.fixture(params=[(c, r) for c in CODINGS for r in RESOLUTIONS],
                ids=lambda p: f"{p[0][1]}-{p[1][0][2:]}")
def tool_file(request, tmp_path, tool, pages):
    """A file of the three pages made by the tool, with the coding and resolution of param."""
    (coding_flag, coding), (resolution_flag, fine, y_dpi) = request.param
    images = []
    for number, page in enumerate(pages, 1):
        images.append(tmp_path / f"source-{number}.pbm")
        write_pbm(images[-1], page)
    fax = tmp_path / "tool.fax"
    tool.run("create", fax, *images, coding_flag, resolution_flag, "--no-scale")
    return fax, coding, fine, y_dpi


def test_pages_describe_what_the_tool_lists(tool_file, tool, pages):
    fax, coding, fine, y_dpi = tool_file
    listed = tool.info(fax)
    with faxpage.open(fax) as f:
        assert len(f) == len(listed) == len(pages)
        for page, entry in zip(f, listed):
            assert page.number == entry["number"]
            assert (page.width, page.height) == (entry["width"], entry["height"])
            assert page.size == (page.width, page.height)
            assert page.compression == entry["compression"] == coding
            assert page.dpi == (entry["xdpi"], entry["ydpi"]) == (204, y_dpi)
            assert page.fine is fine


def test_pixels_are_the_tools_extraction(tool_file, tool, pages, tmp_path):
    fax = tool_file[0]
    with faxpage.open(fax) as f:
        for page, drawn in zip(f, pages):
            pixels = page.to_numpy()
            assert pixels.dtype == np.bool_
            assert pixels.shape == (page.height, page.width) == drawn.shape
            assert pixels.flags.c_contiguous
            np.testing.assert_array_equal(pixels, tool.extract(fax, page.number, tmp_path))
            np.testing.assert_array_equal(pixels, drawn)


def test_pil_image_is_the_page(tool_file):
    fax, _, _, y_dpi = tool_file
    with faxpage.open(fax) as f:
        for page in f:
            image = page.to_pil()
            assert image.mode == "1"
            assert image.size == (page.width, page.height)
            assert image.info["dpi"] == (204, y_dpi)
            # Pillow's "1" is True for white.
            np.testing.assert_array_equal(~np.asarray(image), page.to_numpy())


def _tiff_of(page, data):
    """A one-strip TIFF holding data, the page's compressed data as they stand, for libtiff."""
    compression = 4 if page.compression == "g4" else 3
    # Group 3 pages are one-dimensional T.4 with an EOL before every row.
    entries = [
        (256, 4, page.width), (257, 4, page.height), (258, 3, 1), (259, 3, compression),
        (262, 3, 0), (273, 4, 0), (277, 3, 1), (278, 4, page.height), (279, 4, len(data)),
    ]
    if compression == 3:
        entries.append((292, 4, 0))
    entries.sort()
    header_size = 8 + 2 + 12 * len(entries) + 4
    ifd = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        if tag == 273:
            value = header_size
        fmt = "<HHIHH" if kind == 3 else "<HHII"
        ifd += struct.pack(fmt, tag, kind, 1, value, 0) if kind == 3 else struct.pack(
            fmt, tag, kind, 1, value)
    return struct.pack("<2sHI", b"II", 42, 8) + ifd + struct.pack("<I", 0) + data


def test_raw_data_decode_with_libtiff(tool_file, tmp_path):
    fax = tool_file[0]
    with faxpage.open(fax) as f:
        for page in f:
            data = page.raw_data()
            assert isinstance(data, bytes) and data
            tiff = tmp_path / f"raw-{page.number}.tif"
            tiff.write_bytes(_tiff_of(page, data))
            with Image.open(tiff) as image:
                np.testing.assert_array_equal(~np.asarray(image.convert("1")), page.to_numpy())


def test_raw_data_are_the_stored_bytes(tool_file):
    fax = tool_file[0]
    stored = fax.read_bytes()
    with faxpage.open(fax) as f:
        for page in f:
            data = page.raw_data()
            assert stored.find(data) >= 128  # behind the first header


def test_sequence_protocol(tool_file, pages):
    fax = tool_file[0]
    with faxpage.open(fax) as f:
        assert [page.number for page in f] == [1, 2, 3]
        assert f[0].number == 1 and f[-1].number == 3 and f[-3].number == 1
        assert [page.number for page in f[1:]] == [2, 3]
        assert [page.number for page in f[::-1]] == [3, 2, 1]
        assert f[np.int64(1)].number == 2
        for index in (3, -4, 100):
            with pytest.raises(IndexError):
                f[index]
        with pytest.raises(TypeError):
            f["1"]
        assert "3 pages" in repr(f) and "Page 1" in repr(f[0])
    assert f.closed


def test_open_takes_str_bytes_and_path_objects(tool_file):
    fax = tool_file[0]
    for name in (fax, str(fax), bytes(fax)):
        with faxpage.open(name) as f:
            assert len(f) == 3 and f.name == name


def test_pages_decode_from_several_threads_at_once(tool_file):
    fax = tool_file[0]
    with faxpage.open(fax) as f:
        expected = [page.to_numpy() for page in f]
        results, failures = {}, []

        def decode(worker):
            try:
                for round_ in range(5):
                    index = (worker + round_) % len(f)
                    results[(worker, round_)] = (index, f[index].to_numpy())
            except Exception as error:  # reported below, in the test's own thread
                failures.append(error)

        threads = [threading.Thread(target=decode, args=(worker,)) for worker in range(6)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert not failures
        for index, pixels in results.values():
            np.testing.assert_array_equal(pixels, expected[index])


def test_closed_file_refuses_work(tool_file):
    fax = tool_file[0]
    f = faxpage.open(fax)
    page = f[0]
    f.close()
    f.close()  # closing twice is allowed
    for work in (lambda: len(f), lambda: f[0], page.to_numpy, page.raw_data):
        with pytest.raises(ValueError, match="closed file"):
            work()
