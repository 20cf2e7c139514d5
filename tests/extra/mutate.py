#!/usr/bin/env python3
"""Mutated fax page files through every command of the tool, under the sanitizers.

Small real files (Group 3 and Group 4 pages, standard and fine, narrow and fax-wide) are made
with the tool itself, then mutated: bits flipped, header fields set to nearby, wrapped, negative
or random values, ranges of bytes dropped or duplicated, the file cut short, and combinations of
these. Each mutated file goes through info, check, extract, thumbs, convert and recover, which
must end with exit status 0 or 1 and no sanitizer report, and through add and delete (on a copy
and --in-place), which must keep to the edit rule:

  - an edit that exits 0 leaves every page that decoded whole before (check does not call it
    damaged) decoding whole to the same pixels, and an added page decodes whole to the pixels
    of its image;
  - an edit that exits 1 leaves the file byte for byte as it was.

Usage: mutate.py [--tool build/asan/tools/faxpage] [--files 2000] [--jobs 8] [--seed 1]
                 [--keep DIR]
Exit status 0 when no run failed; failing inputs are copied to --keep (default
build/mutate-failures) with a line each in failures.txt there.
"""

import argparse
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from multiprocessing import Pool

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADER = 128
# Header fields: name, offset, width in bytes.
FIELDS = [("width", 3, 2), ("height", 5, 2), ("compression", 7, 1), ("dataOffset", 89, 4),
          ("thumbOffset", 97, 4), ("pageCount", 101, 2), ("extraSize", 105, 4),
          ("thumbRowBytes", 113, 1), ("thumbRows", 114, 1), ("fine", 115, 1),
          ("dataSize", 116, 4)]
SANITIZER = re.compile(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer")
TIMEOUT = 60

TOOL = None


def run(args, cwd):
    """Runs the tool; returns (status, stdout, stderr). A signal or timeout is status -1."""
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "exitcode=86:detect_leaks=1")
    env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:exitcode=87:print_stacktrace=1")
    env["LSAN_OPTIONS"] = "suppressions=" + os.path.join(ROOT, "tests", "lsan-suppressions.txt")
    try:
        done = subprocess.run([TOOL] + args, cwd=cwd, capture_output=True, timeout=TIMEOUT,
                              env=env)
    except subprocess.TimeoutExpired:
        return -1, "", "timed out"
    return done.returncode, done.stdout.decode("utf-8", "replace"), \
        done.stderr.decode("utf-8", "replace")


def pbm(width, height, rng):
    """A plain PBM of random runs."""
    rows = []
    for _ in range(height):
        row, colour = [], rng.randint(0, 1)
        while len(row) < width:
            row += [colour] * rng.randint(1, 14)
            colour ^= 1
        rows.append(" ".join(map(str, row[:width])))
    return ("P1\n%d %d\n" % (width, height) + "\n".join(rows) + "\n").encode()


def make_bases(folder):
    """The real files mutated: (name, bytes)."""
    rng = random.Random(7)
    images = {}
    for name, (w, h) in {"narrow": (64, 40), "mid": (200, 60), "wide": (1728, 24),
                         "tall": (96, 120)}.items():
        images[name] = os.path.join(folder, name + ".pbm")
        with open(images[name], "wb") as out:
            out.write(pbm(w, h, rng))
    recipes = {
        "mixed": [("narrow", "--g3", "--standard"), ("wide", "--g4", "--fine"),
                  ("mid", "--g3", "--fine"), ("tall", "--g4", "--standard")],
        "group4": [("mid", "--g4", "--fine"), ("narrow", "--g4", "--fine")],
        "group3": [("wide", "--g3", "--standard"), ("tall", "--g3", "--fine"),
                   ("narrow", "--g3", "--standard")],
        "single": [("mid", "--g3", "--fine")],
    }
    bases = []
    for name, pages in recipes.items():
        path = os.path.join(folder, name + ".fax")
        for i, (image, coding, resolution) in enumerate(pages):
            args = (["create", path, images[image], "--force"] if i == 0
                    else ["add", path, images[image]])
            status, _, err = run(args + [coding, resolution], folder)
            if status != 0:
                sys.exit("mutate: making %s failed: %s" % (name, err))
        with open(path, "rb") as f:
            bases.append((name, f.read()))
    return bases


def headers(data):
    """Positions of the page headers of a sound file."""
    positions, at = [], 0
    while at + HEADER <= len(data) and data[at:at + 2] == b"\x0b\x23":
        positions.append(at)
        thumb = data[at + 113] * data[at + 114]
        extra, size = struct.unpack_from("<I", data, at + 105)[0], \
            struct.unpack_from("<I", data, at + 116)[0]
        at += HEADER + size + extra + thumb
    return positions


def field_value(rng, old, width):
    top = (1 << (8 * width)) - 1
    choice = rng.randrange(9)
    if choice == 0:
        return 0
    if choice == 1:
        return top
    if choice == 2:
        return rng.randint(0, top)
    if choice == 3:
        return (old + rng.randint(1, 300)) & top
    if choice == 4:
        return (old - rng.randint(1, 300)) & top
    if choice == 5:
        return (top + 1 - rng.randint(1, 2000)) & top  # a small negative number
    if choice == 6:
        return (old + (1 << (8 * width - 1))) & top
    if choice == 7:
        return (old + rng.choice([1, 2, 4, 8, 16, 128])) & top
    return (old - rng.choice([1, 2, 4, 8, 16, 128])) & top


def mutate(data, rng):
    """One mutated copy of data and the words saying what was done."""
    data = bytearray(data)
    done = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        positions = headers(bytes(data)) or [0]
        kind = rng.randrange(8)
        if kind <= 2 and len(data) >= HEADER:  # a header field
            at = rng.choice(positions)
            name, offset, width = rng.choice(FIELDS)
            if at + offset + width > len(data):
                continue
            old = int.from_bytes(data[at + offset:at + offset + width], "little")
            new = field_value(rng, old, width)
            data[at + offset:at + offset + width] = new.to_bytes(width, "little")
            done.append("%s@%d %d->%d" % (name, at, old, new))
        elif kind == 3 and len(data) >= HEADER:  # data moved into the extra block
            at = rng.choice(positions)
            if at + 120 > len(data):
                continue
            shift = rng.randint(1, 64)
            size = struct.unpack_from("<I", data, at + 116)[0]
            extra = struct.unpack_from("<I", data, at + 105)[0]
            struct.pack_into("<I", data, at + 116, (size - shift) & 0xFFFFFFFF)
            struct.pack_into("<I", data, at + 105, (extra + shift) & 0xFFFFFFFF)
            done.append("dataSize@%d -%d into extraSize" % (at, shift))
        elif kind == 4 and data:  # bits flipped
            for _ in range(rng.randint(1, 3)):
                at = rng.randrange(len(data))
                data[at] ^= 1 << rng.randrange(8)
                done.append("bit@%d" % at)
        elif kind == 5 and len(data) > 2:  # a range dropped
            at = rng.randrange(len(data) - 1)
            count = min(rng.randint(1, 300), len(data) - at)
            del data[at:at + count]
            done.append("drop %d@%d" % (count, at))
        elif kind == 6 and data:  # a range duplicated
            at = rng.randrange(len(data))
            count = min(rng.randint(1, 300), len(data) - at)
            data[at:at] = data[at:at + count]
            done.append("dup %d@%d" % (count, at))
        elif kind == 7 and len(data) > 1:  # cut short
            at = rng.randrange(1, len(data))
            del data[at:]
            done.append("cut@%d" % at)
    return bytes(data), "; ".join(done)


class Case:
    """One mutated file in a folder of its own, and what went wrong with it."""

    def __init__(self, folder, data, image, image_pixels):
        self.folder, self.data = folder, data
        self.image, self.image_pixels = image, image_pixels
        self.runs = 0
        self.failures = []
        self.edits = {"ok": 0, "refused": 0}

    def tool(self, args):
        status, out, err = run(args, self.folder)
        self.runs += 1
        if status not in (0, 1) or SANITIZER.search(err):
            self.failures.append("%s: status %d: %s" % (" ".join(args), status, err[-2000:]))
        return status, out, err

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def pages(self, name):
        """(page count or None, set of damaged page numbers, {page: pixels} of whole pages)."""
        status, out, _ = self.tool(["info", name, "--json"])
        count = json.loads(out)["pages"] if status == 0 and out.strip() else None
        _, out, _ = self.tool(["check", name])
        damaged = {int(m) for m in re.findall(r": page (\d+) is damaged", out)}
        if count is None:
            return None, damaged, {}
        out_dir = os.path.join(self.folder, "x-" + name)
        shutil.rmtree(out_dir, ignore_errors=True)
        os.mkdir(out_dir)
        self.tool(["extract", name, "all", "-o", os.path.join(out_dir, "p-%d.pbm")])
        pixels = {}
        for page in range(1, count + 1):
            if page in damaged:
                continue
            path = os.path.join(out_dir, "p-%d.pbm" % page)
            if not os.path.exists(path):
                # The whole extract failed on another page: this one alone.
                self.tool(["extract", name, str(page), "-o", path])
            if os.path.exists(path):
                with open(path, "rb") as f:
                    pixels[page] = f.read()
        shutil.rmtree(out_dir, ignore_errors=True)
        return count, damaged, pixels

    def edit(self, args, before, expect):
        """Runs an edit of e.fax (a fresh copy of the file) and checks the rule: expect maps a
        page of the result to the pixels it must have."""
        self.write("e.fax", self.data)
        status, _, err = self.tool(args)
        if status == 1:
            self.edits["refused"] += 1
            if self.read("e.fax") != self.data:
                self.failures.append("%s exited 1 and changed the file: %s" %
                                     (" ".join(args), err.strip()))
            return
        if status != 0:
            return
        self.edits["ok"] += 1
        count, damaged, pixels = self.pages("e.fax")
        for page, want in expect.items():
            if count is None or page > count or page in damaged or pixels.get(page) != want:
                self.failures.append("%s exited 0 and damaged page %d (of %s after)" %
                                     (" ".join(args), page, count))

    def check(self):
        self.write("m.fax", self.data)
        count, damaged, pixels = self.pages("m.fax")
        self.tool(["info", "m.fax"])
        self.tool(["thumbs", "m.fax", "-o", "sheet.png"])
        self.tool(["convert", "m.fax", "-o", "conv/%f.pdf"])
        self.tool(["recover", "m.fax", "-o", "rec.fax", "--report", "rec.json"])
        shutil.copy(self.image, os.path.join(self.folder, "img.pbm"))
        # add: every whole page stays, and the new page is its image.
        expect = dict(pixels)
        if count is not None:
            expect[count + 1] = self.image_pixels
        for in_place in ([], ["--in-place"]):
            self.edit(["add", "e.fax", "img.pbm"] + in_place, pixels, expect)
        # delete: a page chosen at random; the pages behind it move up by one.
        if count is not None and count > 1:
            doomed = random.Random(len(self.data)).randint(1, count)
            expect = {p if p < doomed else p - 1: v for p, v in pixels.items() if p != doomed}
            for in_place in ([], ["--in-place"]):
                self.edit(["delete", "e.fax", str(doomed)] + in_place, pixels, expect)
        else:
            self.edit(["delete", "e.fax", "1"], pixels, {})


def one(job):
    index, base_name, base, seed, image, image_pixels = job
    rng = random.Random(seed * 1000003 + index)
    data, words = mutate(base, rng)
    with tempfile.TemporaryDirectory(prefix="faxpage-mutate-") as folder:
        case = Case(folder, data, image, image_pixels)
        case.check()
        return index, base_name, words, data, case.runs, case.failures, case.edits


def main():
    global TOOL
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build/asan/tools/faxpage"))
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", default=os.path.join(ROOT, "build/mutate-failures"))
    options = parser.parse_args()
    TOOL = os.path.abspath(options.tool)
    if not os.access(TOOL, os.X_OK):
        sys.exit("mutate: no tool at %s" % TOOL)

    work = tempfile.mkdtemp(prefix="faxpage-mutate-bases-")
    try:
        bases = make_bases(work)
        image = os.path.join(work, "img.pbm")
        with open(image, "wb") as f:
            f.write(pbm(48, 12, random.Random(3)))
        # The pixels an added page must have: the image appended to a file of its own.
        run(["create", "ref.fax", image], work)
        run(["extract", "ref.fax", "1", "-o", "ref.pbm"], work)
        with open(os.path.join(work, "ref.pbm"), "rb") as f:
            image_pixels = f.read()
        jobs = [(i, bases[i % len(bases)][0], bases[i % len(bases)][1], options.seed, image,
                 image_pixels) for i in range(options.files)]
        runs, failed, edits = 0, [], {"ok": 0, "refused": 0}
        # The workers are forked: they inherit TOOL.
        with Pool(options.jobs) as pool:
            for index, base_name, words, data, count, failures, done in \
                    pool.imap_unordered(one, jobs):
                runs += count
                for key in edits:
                    edits[key] += done[key]
                if failures:
                    failed.append((index, base_name, words, data, failures))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    failing_runs = sum(len(f[4]) for f in failed)
    print("mutate: %d files, %d runs of %s; edits: %d exited 0, %d refused; %d files with "
          "failures (%d failing runs)" % (options.files, runs, os.path.relpath(TOOL, ROOT),
                                          edits["ok"], edits["refused"], len(failed),
                                          failing_runs))
    if failed:
        os.makedirs(options.keep, exist_ok=True)
        with open(os.path.join(options.keep, "failures.txt"), "w") as out:
            for index, base_name, words, data, failures in sorted(failed):
                name = "%s-%d.fax" % (base_name, index)
                with open(os.path.join(options.keep, name), "wb") as f:
                    f.write(data)
                for failure in failures:
                    out.write("%s (%s): %s\n" % (name, words, failure.replace("\n", " | ")))
        print("mutate: failing inputs and what failed are in %s" % options.keep)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
