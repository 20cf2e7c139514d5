#!/usr/bin/env python3
"""extract --ocr and convert --ocr: PDFs whose pages carry their recognised text, judged by
poppler, on the pages of known text text_test.py typesets with ghostscript (an upright page and
the same page upside down, coded as Group 3 and Group 4 at 204 x 196 and 204 x 98 dpi).

  - pdftotext gives back the words set on each page. Words are matched lower-cased, with the
    punctuation at their ends stripped, as a multiset: recall is the size of the intersection
    of the words pdftotext gives and the words set, over the number set. At least
    FINE_RECALL on fine pages, STANDARD_RECALL on standard pages (10-point letters there are
    7 rows high);
  - pdftotext -bbox puts each word found within 0.1 inch of where ghostscript set it: its left
    and right ends, and the baseline between its top and bottom;
  - the upside-down page is shown upright (pdfinfo: rot 180) and its text reads in order;
  - the image data are byte for byte those of the same extract without --ocr (pdfimages
    -ccitt), still CCITT (pdfimages -list);
  - convert --ocr writes the bytes extract --ocr does; with --pdfa the PDF passes PDFBox's
    preflight;
  - a page too large to read is warned of by number and written as its image alone, exit 0;
  - the requests that cannot be are refused before anything is written.

Usage: ocr_pdf_test.py FAXPAGE
"""
import collections
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import text_test
from text_test import INCH, SCALE, SLACK, bare, known_words, program

TOOL = None
FINE_RECALL = 0.98
# At 98 rows per inch the 10-point letters of the table are 7 rows high and an "e" loses its
# bar ("Itorn", "Papor", "Tonor"): faxpage text reads 0.904 of the upright page's words and
# 0.959 of the upside-down one's (tesseract's own readings at three times the size, smoothed,
# reached 0.93 at nine times the work), and pdftotext of the text layer gives back the same
# words, no fewer. What is reached is held.
STANDARD_RECALL = 0.90

PAGE_HEIGHT = 792  # points, a letter page as set

# PDFBox's preflight, as Debian installs it (the validator tool_pdfa_test runs).
PREFLIGHT_JARS = ["preflight.jar", "pdfbox2.jar", "fontbox2.jar", "xmpbox.jar",
                  "commons-logging.jar", "javax.activation.jar", "jaxb-api.jar"]
JAVA_FOLDER = "/usr/share/java/"


def tool(*args, cwd):
    return subprocess.run([TOOL, *args], cwd=cwd, capture_output=True)


def peer(*args, cwd):
    """A poppler (or other) program's standard output; it must succeed."""
    run = subprocess.run(list(args), cwd=cwd, capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {run.stderr}")
    return run.stdout


def matched(word):
    """A word as words are compared: lower-cased, punctuation at its ends stripped."""
    return bare(word).lower()


def recall(found, known):
    """The share of the known words among those found, as a multiset."""
    set_words = collections.Counter(matched(w) for w in known if matched(w))
    got = collections.Counter(matched(w) for w in found if matched(w))
    return sum((set_words & got).values()) / sum(set_words.values())


def bbox_words(pdf, page, cwd):
    """pdftotext -bbox's words of one page: (word, xMin, yMin, xMax, yMax) in points from the
    top left corner of the page as shown."""
    html = peer("pdftotext", "-bbox", "-f", str(page), "-l", str(page), pdf, "-", cwd=cwd)
    words = []
    for match in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                             r'yMax="([\d.]+)">([^<]*)</word>', html):
        x0, y0, x1, y1, text = match.groups()
        words.append((text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
                      .replace("&quot;", '"').replace("&apos;", "'"),
                      float(x0), float(y0), float(x1), float(y1)))
    return words


def has_preflight():
    return shutil.which("java") is not None and all(
        os.path.exists(JAVA_FOLDER + jar) for jar in PREFLIGHT_JARS)


class OcrPdfOfTypesetPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.path = cls.dir.name
        ps = os.path.join(cls.path, "statement.ps")
        with open(ps, "w") as stream:
            stream.write(program())
        cls.words = known_words(ps)
        assert len(cls.words) > 60, cls.words
        cls.files = {}
        os.mkdir(os.path.join(cls.path, "in"))
        for coding in ("g3", "g4"):
            for resolution in ("fine", "standard"):
                name = f"{coding}{resolution}"
                made = tool("create", f"in/{name}.fax", ps, f"--{coding}", f"--{resolution}",
                            cwd=cls.path)
                assert made.returncode == 0, made.stderr
                cls.files[name] = 196 if resolution == "fine" else 98
        converted = tool("convert", "in", "-o", "converted/%f.pdf", "--ocr", "--auto-rotate",
                         cwd=cls.path)
        assert converted.returncode == 0, converted.stderr
        assert converted.stderr == b"", converted.stderr
        for name in cls.files:
            for ocr, output in ((["--ocr", "--auto-rotate"], f"{name}.pdf"),
                                ([], f"{name}-plain.pdf")):
                run = tool("extract", f"in/{name}.fax", "all", "-o", output, *ocr, cwd=cls.path)
                assert run.returncode == 0, run.stderr
                assert run.stderr == b"", run.stderr

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_convert_writes_what_extract_writes(self):
        for name in self.files:
            with self.subTest(file=name):
                self.assertTrue(filecmp.cmp(os.path.join(self.path, f"{name}.pdf"),
                                            os.path.join(self.path, "converted", f"{name}.pdf"),
                                            shallow=False))

    def test_the_words_come_back_through_pdftotext(self):
        known = [w[0] for w in self.words]
        for name, ydpi in self.files.items():
            for page in (1, 2):
                with self.subTest(file=name, page=page):
                    text = peer("pdftotext", "-f", str(page), "-l", str(page), f"{name}.pdf",
                                "-", cwd=self.path)
                    reached = recall(text.split(), known)
                    wanted = FINE_RECALL if ydpi == 196 else STANDARD_RECALL
                    self.assertGreaterEqual(reached, wanted, f"recall {reached:.3f}: {text}")

    def test_each_word_lies_where_it_was_set(self):
        for name, ydpi in self.files.items():
            for page in (1, 2):
                with self.subTest(file=name, page=page):
                    self.check_boxes(bbox_words(f"{name}.pdf", page, self.path))

    def check_boxes(self, found):
        """Every known word that pdftotext found lies where ghostscript set it on the upright
        page (the upside-down page is shown upright, so its words are there too)."""
        slack = SLACK * INCH
        misplaced = []
        placed = 0
        for word, x, y, width in self.words:
            candidates = [f for f in found if matched(f[0]) == matched(word)]
            if not candidates:
                continue
            left, right, baseline = x * SCALE, (x + width) * SCALE, (PAGE_HEIGHT - y) * SCALE
            if any(abs(f[1] - left) <= slack and abs(f[3] - right) <= slack and
                   f[2] - slack <= baseline <= f[4] + slack for f in candidates):
                placed += 1
            else:
                misplaced.append((word, round(left), round(right), round(baseline),
                                  [tuple(round(v) for v in f[1:]) for f in candidates]))
        self.assertEqual(misplaced, [])
        # How many are found is the recall test's; here most of them must have been judged.
        self.assertGreater(placed, len(self.words) // 2)

    def test_the_upside_down_page_is_shown_upright(self):
        for name in self.files:
            with self.subTest(file=name):
                info = peer("pdfinfo", "-f", "1", "-l", "2", f"{name}.pdf", cwd=self.path)
                self.assertRegex(info, r"Page +1 rot: +0\b")
                self.assertRegex(info, r"Page +2 rot: +180\b")
                plain = peer("pdfinfo", "-f", "1", "-l", "2", f"{name}-plain.pdf", cwd=self.path)
                self.assertRegex(plain, r"Page +2 rot: +0\b")

    def test_the_upside_down_page_reads_in_order(self):
        for name in self.files:
            with self.subTest(file=name):
                text = peer("pdftotext", "-f", "2", "-l", "2", f"{name}.pdf", "-", cwd=self.path)
                lines = ["Quarterly", "Thank", "Please", "Balance", "Payment", "Questions"]
                where = [text.find(line) for line in lines]
                self.assertNotIn(-1, where, text)
                self.assertEqual(where, sorted(where), text)

    def test_the_image_data_are_those_without_ocr(self):
        for name in self.files:
            with self.subTest(file=name):
                listed = peer("pdfimages", "-list", f"{name}.pdf", cwd=self.path)
                rows = [line.split() for line in listed.splitlines()[2:]]
                self.assertEqual(len(rows), 2)
                self.assertTrue(all(row[8] == "ccitt" for row in rows), listed)
                folder = os.path.join(self.path, f"images-{name}")
                os.mkdir(folder)
                peer("pdfimages", "-ccitt", f"../{name}.pdf", "ocr", cwd=folder)
                peer("pdfimages", "-ccitt", f"../{name}-plain.pdf", "plain", cwd=folder)
                images = sorted(f for f in os.listdir(folder) if f.startswith("ocr"))
                self.assertEqual(len(images), 4)  # the data and their parameters, per page
                for image in images:
                    self.assertTrue(filecmp.cmp(os.path.join(folder, image),
                                                os.path.join(folder, "plain" + image[3:]),
                                                shallow=False), image)

    def test_pdfa_with_text_passes_preflight(self):
        if not has_preflight():
            self.skipTest("PDFBox's preflight is not installed (./dev.sh setup installs it)")
        for name in ("g4fine", "g3standard"):
            with self.subTest(file=name):
                out = f"{name}-a.pdf"
                run = tool("extract", f"in/{name}.fax", "all", "-o", out, "--pdfa", "--ocr",
                           "--auto-rotate", cwd=self.path)
                self.assertEqual(run.returncode, 0, run.stderr)
                classes = ":".join(JAVA_FOLDER + jar for jar in PREFLIGHT_JARS)
                judged = subprocess.run(["java", "-cp", classes,
                                         "org.apache.pdfbox.preflight.Validator_A1b", out],
                                        cwd=self.path, capture_output=True, text=True)
                self.assertEqual(judged.returncode, 0, judged.stdout + judged.stderr)

    def test_pdfa_keeps_the_text(self):
        for name in ("g4fine", "g3standard"):
            with self.subTest(file=name):
                out = f"{name}-a-text.pdf"
                run = tool("extract", f"in/{name}.fax", "all", "-o", out, "--pdfa", "--ocr",
                           "--auto-rotate", cwd=self.path)
                self.assertEqual(run.returncode, 0, run.stderr)
                text = peer("pdftotext", out, "-", cwd=self.path)
                self.assertEqual(text.count("Quarterly Statement of Account"), 2, text)

    def test_a_page_too_large_to_read_is_written_as_its_image(self):
        # A fax roll longer than the bound on a reader's memory, between two readable pages.
        with open(os.path.join(self.path, "long.pbm"), "wb") as stream:
            stream.write(b"P4\n1728 20000\n" + bytes(216 * 20000))
        made = tool("create", "long.fax", "long.pbm", "--no-scale", cwd=self.path)
        self.assertEqual(made.returncode, 0, made.stderr)
        run = tool("extract", "long.fax", "1", "-o", "long.pdf", "--ocr", cwd=self.path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"warning: long.fax: page 1: too large to read its text", run.stderr)
        self.assertIn(b"written as its image alone", run.stderr)
        self.assertEqual(peer("pdftotext", "long.pdf", "-", cwd=self.path).strip(), "")
        plain = tool("extract", "long.fax", "1", "-o", "long-plain.pdf", cwd=self.path)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertTrue(filecmp.cmp(os.path.join(self.path, "long.pdf"),
                                    os.path.join(self.path, "long-plain.pdf"), shallow=False))
        # Among readable pages in convert: the warning names the file and the page.
        os.mkdir(os.path.join(self.path, "mixed"))
        joined = tool("create", "mixed/mixed.fax", "in/g4fine.fax", "long.fax", cwd=self.path)
        self.assertEqual(joined.returncode, 0, joined.stderr)
        run = tool("convert", "mixed", "-o", "mixed-out/%f.pdf", "--ocr", cwd=self.path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"mixed/mixed.fax: page 3: too large to read its text", run.stderr)
        self.assertNotIn(b"page 1", run.stderr)

    def test_requests_that_cannot_be(self):
        cases = [
            # (arguments, exit status, words in the message)
            (["extract", "in/g4fine.fax", "all", "-o", "x.tif", "--ocr"], 2,
             b"only a PDF output can have it"),
            (["extract", "in/g4fine.fax", "1", "-o", "x%d.png", "--ocr"], 2,
             b"only a PDF output can have it"),
            (["extract", "in/g4fine.fax", "all", "-o", "x.pdf", "--auto-rotate"], 2,
             b"needs OCR"),
            (["extract", "in/g4fine.fax", "all", "-o", "x.pdf", "--lang", "deu"], 2,
             b"--ocr"),
            (["extract", "in/g4fine.fax", "all", "-o", "x.pdf", "--ocr", "--lang", "zzz"], 1,
             b"tesseract-ocr-zzz"),
            (["extract", "in/g4fine.fax", "all", "-o", "x.pdf", "--ocr", "--lang", "../eng"], 1,
             b"is not a language name"),
            (["convert", "in", "-o", "x/%f.tif", "--ocr"], 2, b"only a PDF output can have it"),
            (["convert", "in", "-o", "x/%f.pdf", "--ocr", "--lang", "zzz"], 1,
             b"tesseract-ocr-zzz"),
        ]
        for arguments, status, said in cases:
            with self.subTest(arguments=" ".join(arguments)):
                run = tool(*arguments, cwd=self.path)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(said, run.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.path, "x.pdf")))
                self.assertFalse(os.path.exists(os.path.join(self.path, "x")))

    def test_progress_shows_on_a_terminal(self):
        status, _, shown = text_test.on_a_terminal("extract", "in/g4fine.fax", "all", "-o",
                                                "bar.pdf", "--ocr", "-j", "1", cwd=self.path)
        self.assertEqual(status, 0)
        self.assertIn(b"] 1/2 page 1", shown)
        self.assertIn(b"] 2/2 page 2", shown)
        self.assertTrue(shown.endswith(b"\r"), shown[-40:])
        piped = tool("extract", "in/g4fine.fax", "all", "-o", "piped.pdf", "--ocr", cwd=self.path)
        self.assertEqual(piped.stderr, b"")
        self.assertTrue(filecmp.cmp(os.path.join(self.path, "bar.pdf"),
                                    os.path.join(self.path, "piped.pdf"), shallow=False))


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    text_test.TOOL = TOOL
    unittest.main()
