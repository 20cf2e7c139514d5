"""Fixtures of the faxpage package's tests: the built tool (the peer every page is compared
against), PBM files written and read without Pillow, and test pages drawn with numpy."""

import json
import os
import subprocess

import numpy as np
import pytest


def _tool_path():
    path = os.environ.get("FAXPAGE_TOOL")
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError("FAXPAGE_TOOL must name the built faxpage tool (ctest sets it)")
    return path


class Tool:
    """The faxpage tool run as a process."""

    def __init__(self, path):
        self.path = path

    def run(self, *args, check=True):
        result = subprocess.run(
            [self.path, *map(os.fspath, args)], capture_output=True, text=True, timeout=120
        )
        if check and result.returncode != 0:
            raise AssertionError(
                f"faxpage {' '.join(map(str, args))} exited with {result.returncode}: "
                f"{result.stderr}"
            )
        return result

    def info(self, fax):
        return json.loads(self.run("info", fax, "--json").stdout)["page"]

    def extract(self, fax, number, folder):
        """Page number of fax as the tool extracts it, a bool array (True for black)."""
        out = folder / f"tool-page-{number}.pbm"
        self.run("extract", fax, str(number), "-o", out)
        return read_pbm(out)


@pytest.fixture(scope="session")
def tool():
    return Tool(_tool_path())


def write_pbm(path, black):
    """Writes a bool array (True for black) as a raw PBM."""
    height, width = black.shape
    with open(path, "wb") as out:
        out.write(b"P4\n%d %d\n" % (width, height))
        out.write(np.packbits(black, axis=1).tobytes())


def read_pbm(path):
    """A raw PBM (P4) as a bool array, True for black."""
    data = open(path, "rb").read()
    fields, position = [], 0
    while len(fields) < 3:
        while data[position : position + 1].isspace():
            position += 1
        if data[position : position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    assert fields[0] == b"P4", f"{path} is not a raw PBM"
    width, height = int(fields[1]), int(fields[2])
    position += 1  # the single whitespace after the header
    stride = (width + 7) // 8
    rows = np.frombuffer(data, np.uint8, stride * height, position).reshape(height, stride)
    return np.unpackbits(rows, axis=1, count=width).view(np.bool_)


def draw_page(height, width, seed):
    """A page that exercises the codec: text-like strokes of every run length, rules across,
    a solid block, and pixels at both edges."""
    rng = np.random.default_rng(seed)
    page = np.zeros((height, width), dtype=bool)
    for _ in range(max(1, height * width // 4000)):
        y, x = rng.integers(0, height), rng.integers(0, width)
        h, w = rng.integers(1, 12), rng.integers(1, 60)
        page[y : y + h, x : x + w] = True
    page[height // 3, :] = True
    page[:, 0] = True
    page[:, -1] = True
    page[height // 2 : height // 2 + height // 8, width // 4 : width // 2] = True
    page ^= rng.random((height, width)) < 0.01
    return page


@pytest.fixture
def pages():
    """Three different pages, widths a multiple of 16 so they are stored as drawn."""
    return [draw_page(300, 208, 1), draw_page(170, 1728, 2), draw_page(64, 32, 3)]
