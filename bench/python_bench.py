"""Benchmark of the Python package beside Pillow's libtiff codec, measured in the same run on the
same pages: decoding a page into a numpy bool array (faxpage's Page.to_numpy against Pillow
opening the same Group 4 data as a TIFF strip), decoding on several threads (the GIL is
released while the library decodes), and writing a file of the pages (faxpage.create against
Pillow saving a multi-page Group 4 TIFF). Rounds alternate between the two sides, so that both
meet the same machine load; the medians and their ratio are printed.

    PYTHONPATH=build/native/python /usr/bin/python3 bench/python_bench.py [--pages N] [--rounds R]
"""

import argparse
import concurrent.futures
import io
import os
import statistics
import struct
import tempfile
import time

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import faxpage


def text_page(seed, width=1728, height=2200):
    """A letter page of text lines, drawn with Pillow's built-in font at three times its size."""
    rng = np.random.default_rng(seed)
    small = Image.new("1", (width // 3, height // 3), 1)
    draw = ImageDraw.Draw(small)
    font = ImageFont.load_default()
    words = ["fax", "page", "invoice", "total", "Group", "4", "account", "1997", "the", "of"]
    for line in range(12, height // 3 - 30, 14):
        text = " ".join(rng.choice(words, size=16))
        draw.text((20, line), text, font=font, fill=0)
    big = small.resize((width, height), Image.NEAREST)
    return ~np.asarray(big)


def tiff_strip(width, height, data):
    """A one-strip little-endian TIFF of Group 4 data."""
    entries = sorted([(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 4), (262, 3, 0),
                      (273, 4, 0), (277, 3, 1), (278, 4, height), (279, 4, len(data))])
    header_size = 8 + 2 + 12 * len(entries) + 4
    ifd = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        value = header_size if tag == 273 else value
        ifd += (struct.pack("<HHIHH", tag, kind, 1, value, 0) if kind == 3
                else struct.pack("<HHII", tag, kind, 1, value))
    return struct.pack("<2sHI", b"II", 42, 8) + ifd + struct.pack("<I", 0) + data


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def alternate(rounds, ours, peer):
    ours_times, peer_times = [], []
    for _ in range(rounds):
        ours_times.append(timed(ours))
        peer_times.append(timed(peer))
    return statistics.median(ours_times), statistics.median(peer_times)


def report(name, ours, peer, unit_count, unit):
    print(f"{name:<34} faxpage {ours * 1e3 / unit_count:8.2f} ms/{unit}   "
          f"Pillow+libtiff {peer * 1e3 / unit_count:8.2f} ms/{unit}   ratio {peer / ours:5.2f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=24)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--threads", type=int, default=min(4, os.cpu_count() or 1))
    options = parser.parse_args()

    pages = [text_page(seed) for seed in range(options.pages)]
    with tempfile.TemporaryDirectory() as folder:
        fax = os.path.join(folder, "bench.fax")
        faxpage.create(fax, pages, coding="g4")
        with faxpage.open(fax) as f:
            tiffs = [tiff_strip(p.width, p.height, p.raw_data()) for p in f]
            for page, tiff in zip(f, tiffs):  # both sides decode the same pixels
                with Image.open(io.BytesIO(tiff)) as image:
                    assert np.array_equal(~np.asarray(image), page.to_numpy())

            def ours_decode():
                for page in f:
                    page.to_numpy()

            def peer_decode():
                for tiff in tiffs:
                    with Image.open(io.BytesIO(tiff)) as image:
                        ~np.asarray(image)

            report("decode to numpy bool", *alternate(options.rounds, ours_decode, peer_decode),
                   options.pages, "page")

            pool = concurrent.futures.ThreadPoolExecutor(options.threads)

            def ours_threads():
                list(pool.map(lambda page: page.to_numpy(), f))

            def peer_threads():
                def one(tiff):
                    with Image.open(io.BytesIO(tiff)) as image:
                        return ~np.asarray(image)
                list(pool.map(one, tiffs))

            report(f"decode on {options.threads} threads",
                   *alternate(options.rounds, ours_threads, peer_threads), options.pages, "page")
            serial = statistics.median(timed(ours_decode) for _ in range(3))
            threaded = statistics.median(timed(ours_threads) for _ in range(3))
            print(f"{'':<34} faxpage on {options.threads} threads: {serial / threaded:.2f}x "
                  "the speed of one")
            pool.shutdown()

        images = [Image.fromarray(~page) for page in pages]
        target = os.path.join(folder, "out")

        def ours_create():
            faxpage.create(target + ".fax", pages, coding="g4")

        def peer_create():
            images[0].save(target + ".tif", save_all=True, append_images=images[1:],
                           compression="group4", dpi=(204, 196))

        report("write a Group 4 file of the pages", *alternate(options.rounds, ours_create,
                                                               peer_create), options.pages, "page")


if __name__ == "__main__":
    main()
