#!/usr/bin/env python3
"""faxpage text on pages of known text, typeset by ghostscript and made fax pages by the tool.

A PostScript program sets words in several fonts and sizes, with a ruled table, on a page
upright and on a page turned upside down. Ghostscript runs it once to say where every word
went (its left end, baseline and width in points) and the tool's create renders it at
204 x 196 and 204 x 98 dpi, coded as Group 3 and Group 4. Then, against the known text:
  - the words come back: the recognised words of each page, punctuation at their ends
    stripped, are matched as a multiset (case kept) against the words set on it; on fine
    pages every word must be there, on standard pages (where 10-point letters are 7 rows
    high and an "e" can lose its bar) at least 90 % of them;
  - each word's box lies over the word: its left and right ends within 0.1 inch of where
    ghostscript put them, and the baseline between its top and bottom (0.1 inch of slack);
  - the upside-down page is found and reported as "rotate": 180, the upright one as 0;
  - the file is only read, byte for byte, and pages are parted by form feeds.

Usage: text_test.py FAXPAGE
"""
import json
import os
import pty
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = None
INCH = 72.0  # points
X_DPI = 204
# The tool renders a letter page at 204 dpi (1734 pixels across) and scales it down to a fax
# line of 1728 pixels, in both directions.
SCALE = 1728 / (612 / 72 * 204)
SLACK = 0.1  # inch

# The page, in the coordinates of a US letter page (612 x 792 points). /w shows one word and,
# when REPORT is defined, prints it with its position: "word x y width".
PROLOGUE = """%!PS
<< /PageSize [612 792] >> setpagedevice
/w { /REPORT where {
       pop (@ ) print dup print ( ) print currentpoint exch 20 string cvs print ( ) print
       20 string cvs print ( ) print dup stringwidth pop 20 string cvs print (\n) print
     } if
     show ( ) show } def
/f { findfont exch scalefont setfont } def
"""

# Lines of the page: (font, size, x, y, text). The table is a grid of ruled cells.
LINES = [
    ("Times-Bold", 18, 72, 720, "Quarterly Statement of Account"),
    ("Times-Roman", 12, 72, 690, "Thank you for your order received on the fourth of March."),
    ("Times-Roman", 12, 72, 674, "The goods will be shipped within ten working days."),
    ("Helvetica", 11, 72, 650, "Please quote the reference number 48213 in every letter."),
    ("Helvetica", 11, 72, 635, "Our office is open from Monday to Friday."),
    ("Courier", 12, 72, 610, "Balance due: 1,250.00 dollars"),
    ("Times-Italic", 14, 72, 585, "Payment is expected before the end of April."),
    ("Helvetica-Bold", 10, 72, 560, "Questions about this statement should go to accounts."),
]
TABLE = [
    ["Item", "Quantity", "Price"],
    ["Paper", "12", "48.00"],
    ["Toner", "3", "219.50"],
    ["Binders", "40", "86.00"],
]
TABLE_X, TABLE_Y, CELL_W, CELL_H = 72, 520, 130, 22


def page_program():
    body = []
    for font, size, x, y, text in LINES:
        body.append(f"{size} /{font} f {x} {y} moveto")
        body += [f"({word}) w" for word in text.split()]
    body.append("10 /Helvetica f 0.8 setlinewidth")
    rows, cols = len(TABLE), len(TABLE[0])
    for r in range(rows + 1):
        y = TABLE_Y - r * CELL_H
        body.append(f"{TABLE_X} {y + 15} moveto {cols * CELL_W} 0 rlineto stroke")
    for c in range(cols + 1):
        x = TABLE_X + c * CELL_W
        body.append(f"{x} {TABLE_Y + 15} moveto 0 {-rows * CELL_H} rlineto stroke")
    for r, row in enumerate(TABLE):
        for c, cell in enumerate(row):
            body.append(f"{TABLE_X + c * CELL_W + 8} {TABLE_Y - r * CELL_H} moveto ({cell}) w")
    return "\n".join(body)


def program():
    """Two pages: upright, then the same turned upside down."""
    body = page_program()
    return (PROLOGUE + "gsave\n" + body + "\ngrestore showpage\n" +
            "gsave 612 792 translate 180 rotate\n" + body + "\ngrestore showpage\n")


def known_words(ps_path):
    """Every word as ghostscript set it on the first page: (word, x, baseline y, width), in
    points from the page's lower left corner."""
    out = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dREPORT",
                          "-sDEVICE=nullpage", ps_path], check=True, capture_output=True,
                         text=True).stdout
    words = []
    for line in out.splitlines():
        if line.startswith("@ "):
            _, word, x, y, width = line.split()
            words.append((word, float(x), float(y), float(width)))
    # The program prints every word of both pages; the second page repeats the first.
    return words[:len(words) // 2]


def bare(word):
    return word.strip(".,:;!?()\"'")


def tool(*args, cwd):
    return subprocess.run([TOOL, *args], cwd=cwd, capture_output=True)


def on_a_terminal(*args, cwd):
    """Runs the tool with standard error on a terminal and standard output a pipe: its exit
    status, its standard output and all it showed on the terminal."""
    primary, secondary = pty.openpty()
    run = subprocess.run([TOOL, *args], cwd=cwd, stdout=subprocess.PIPE, stderr=secondary)
    os.close(secondary)
    shown = b""
    try:
        while chunk := os.read(primary, 4096):
            shown += chunk
    except OSError:
        pass  # the terminal's other end was closed
    os.close(primary)
    return run.returncode, run.stdout, shown


class TextOfTypesetPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.path = cls.dir.name
        cls.ps = os.path.join(cls.path, "statement.ps")
        with open(cls.ps, "w") as stream:
            stream.write(program())
        cls.words = known_words(cls.ps)
        assert len(cls.words) > 60, cls.words
        cls.files = {}
        for coding in ("--g3", "--g4"):
            for resolution in ("--fine", "--standard"):
                name = f"{coding[2:]}{resolution[2:]}.fax"
                made = tool("create", name, cls.ps, coding, resolution, cwd=cls.path)
                assert made.returncode == 0, made.stderr
                cls.files[name] = 196 if resolution == "--fine" else 98

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def read_json(self, name, *extra):
        run = tool("text", name, "--json", "--auto-rotate", *extra, cwd=self.path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        return json.loads(run.stdout)

    def expected_box(self, word, ydpi, upside_down):
        """Where a known word lies in the page's pixels: left, right, baseline."""
        _, x, y, width = word
        left, right, baseline = x, x + width, 792 - y
        if upside_down:
            left, right, baseline = 612 - right, 612 - left, y
        return (left * X_DPI / INCH * SCALE, right * X_DPI / INCH * SCALE,
                baseline * ydpi / INCH * SCALE)

    def check_page(self, page, ydpi, upside_down):
        """Recall as the docstring of the module says, then every word found where it was set."""
        got = [bare(w["text"]) for w in page["words"]]
        missing = []
        remaining = list(got)
        for word in self.words:
            if bare(word[0]) in remaining:
                remaining.remove(bare(word[0]))
            else:
                missing.append(word[0])
        if ydpi == 196:
            self.assertEqual(missing, [], f"page {page['number']}: recognised {got}")
        else:
            recall = 1 - len(missing) / len(self.words)
            self.assertGreaterEqual(recall, 0.9, f"page {page['number']}: missing {missing}")
        slack_x, slack_y = SLACK * X_DPI, SLACK * ydpi
        for word in self.words:
            if word[0] in missing:
                continue
            left, right, baseline = self.expected_box(word, ydpi, upside_down)
            candidates = [w for w in page["words"] if bare(w["text"]) == bare(word[0])]
            placed = [w for w in candidates
                      if abs(w["box"][0] - left) <= slack_x
                      and abs(w["box"][0] + w["box"][2] - right) <= slack_x
                      and w["box"][1] - slack_y <= baseline <= w["box"][1] + w["box"][3] + slack_y]
            self.assertTrue(placed, f"{word[0]!r} expected at x {left:.0f}-{right:.0f}, "
                                    f"baseline {baseline:.0f}; boxes {[w['box'] for w in candidates]}")

    def test_every_word_comes_back_over_its_image(self):
        for name, ydpi in self.files.items():
            with self.subTest(file=name):
                report = self.read_json(name)
                pages = report["pages"]
                self.assertEqual([p["number"] for p in pages], [1, 2])
                self.assertEqual([p["rotate"] for p in pages], [0, 180])
                for page in pages:
                    self.assertTrue(page["read"])
                    self.assertEqual(page["ydpi"], ydpi)
                    self.check_page(page, ydpi, upside_down=page["number"] == 2)
                    for word in page["words"]:
                        self.assertTrue(0 <= word["confidence"] <= 100)

    def test_plain_text_pages_parted_by_form_feeds_and_file_untouched(self):
        name = "g4standard.fax"
        with open(os.path.join(self.path, name), "rb") as stream:
            before = stream.read()
        run = tool("text", name, "--auto-rotate", "-j", "2", cwd=self.path)
        self.assertEqual(run.returncode, 0, run.stderr)
        pages = run.stdout.decode().split("\f")
        self.assertEqual(len(pages), 2)
        for text in pages:
            self.assertIn("Quarterly Statement of Account", text)
            self.assertIn("48213", text)
        with open(os.path.join(self.path, name), "rb") as stream:
            self.assertEqual(stream.read(), before)
        # -o writes the same text; a page list picks pages.
        written = tool("text", name, "2", "--auto-rotate", "-o", "page2.txt", cwd=self.path)
        self.assertEqual(written.returncode, 0, written.stderr)
        with open(os.path.join(self.path, "page2.txt"), "rb") as stream:
            self.assertEqual(stream.read(), pages[1].encode())

    def test_progress_shows_on_a_terminal_only(self):
        # Standard error on a terminal: a bar over the pages, gone from the line at the end;
        # the text on standard output, a pipe, is the same as without it.
        status, out, shown = on_a_terminal("text", "g4fine.fax", "-j", "1", cwd=self.path)
        self.assertEqual(status, 0)
        self.assertIn(b"] 1/2 page 1", shown)
        self.assertIn(b"] 2/2 page 2", shown)
        self.assertTrue(shown.endswith(b"\r"), shown[-40:])
        piped = tool("text", "g4fine.fax", "-j", "1", cwd=self.path)
        self.assertEqual(piped.stderr, b"")
        self.assertEqual(out, piped.stdout)

    def test_without_auto_rotate_the_upside_down_page_is_not_turned(self):
        page = self.read_json("g4fine.fax", "2")["pages"]
        self.assertEqual(len(page), 1)
        self.assertEqual(page[0]["number"], 2)
        run = tool("text", "g4fine.fax", "2", "--json", cwd=self.path)
        self.assertEqual(json.loads(run.stdout)["pages"][0]["rotate"], 0)

    def test_a_short_note_upside_down_at_standard_resolution(self):
        # Four lines of 14-point text at 98 rows per inch: too little for orientation
        # detection alone to tell upright from upside down; the reading tells.
        note = "/Times-Roman findfont 14 scalefont setfont\n" + "\n".join(
            f"72 {700 - 30 * i} moveto ({line}) show" for i, line in enumerate([
                "The quick brown fox jumps over the lazy dog.",
                "Invoice number 48213 dated March 4 for services rendered.",
                "Please remit payment within thirty days of receipt.",
                "Thank you for your business and continued trust."]))
        with open(os.path.join(self.path, "note.ps"), "w") as stream:
            stream.write(f"%!PS\n<< /PageSize [612 792] >> setpagedevice\n{note}\nshowpage\n612 792 translate 180 rotate\n{note}\n"
                         "showpage\n")
        made = tool("create", "note.fax", "note.ps", "--standard", cwd=self.path)
        self.assertEqual(made.returncode, 0, made.stderr)
        pages = self.read_json("note.fax")["pages"]
        self.assertEqual([p["rotate"] for p in pages], [0, 180])
        for page in pages:
            self.assertIn("The quick brown fox jumps", page["text"])
            self.assertIn("Invoice number 48213", page["text"])

    def test_languages_that_cannot_be_loaded(self):
        cases = [
            ("zzz", b"tesseract-ocr-zzz"),        # not installed: names the package
            ("../eng", b"is not a language name"),  # never a path
            ("eng+", b"is not a language name"),
        ]
        for language, said in cases:
            with self.subTest(language=language):
                run = tool("text", "g4fine.fax", "--lang", language, cwd=self.path)
                self.assertEqual(run.returncode, 1)
                self.assertIn(said, run.stderr)
                self.assertEqual(run.stdout, b"")

    def test_a_page_that_cannot_be_read_is_a_warning(self):
        # A fax roll longer than the bound on a reader's memory: warned of, no text, status 0.
        long_page = os.path.join(self.path, "long.pbm")
        with open(long_page, "wb") as stream:
            stream.write(b"P4\n1728 20000\n" + bytes(216 * 20000))
        made = tool("create", "long.fax", long_page, "--no-scale", cwd=self.path)
        self.assertEqual(made.returncode, 0, made.stderr)
        run = tool("text", "long.fax", "--json", cwd=self.path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"page 1: too large to read its text", run.stderr)
        page = json.loads(run.stdout)["pages"][0]
        self.assertFalse(page["read"])
        self.assertEqual(page["words"], [])


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
