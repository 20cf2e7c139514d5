#!/usr/bin/env python3
"""faxpage text beside the tesseract command and ocrmypdf on the same pages, in the same run.

The pages are those of tests/tool/text_test.py: a page of known text typeset by ghostscript
(several fonts and sizes, a ruled table) and the same page upside down, made fax files by the
tool at 204 x 196 (fine) and 204 x 98 (standard) dpi, Group 4, and extracted as Group 4 TIFFs
for the peers (the same pixels).

  per page:  one fine page, `faxpage text -j 1` against `tesseract page.tif -` (as a user
             runs it, OpenMP on), the two run alternately, RUNS rounds;
  all cores: the file of PAGES pages, `faxpage text -j N --auto-rotate` (and without
             --auto-rotate) against
             `ocrmypdf --jobs N --rotate-pages` of its TIFF and `tesseract` once per page
             under `xargs -P N` (OMP_THREAD_LIMIT=1, as tesseract's documentation advises for
             many processes), alternately, RUNS rounds;
  recall:    the known words found (as a multiset, punctuation at the ends stripped) on every
             page, from faxpage text, from tesseract's text and from pdftotext of ocrmypdf's
             PDF; ocrmypdf's PDF size and whether its images are still CCITT (pdfimages).

Usage: bench/text_speed.py [BUILD_DIR]  (default build/native); FAXPAGE_BENCH_RUNS (5) and
FAXPAGE_BENCH_PAGES (16, even) set the rounds and the pages.
"""
import os
import pathlib
import shutil
import sys
import tempfile

from command_timing import run, table  # noqa: E402
import command_timing  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "tool"))
import text_test  # noqa: E402  (the typeset page and its known words)

BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/native").resolve()
TOOL = str(BUILD / "tools" / "faxpage")
RUNS = int(os.environ.get("FAXPAGE_BENCH_RUNS", "5"))
PAGES = int(os.environ.get("FAXPAGE_BENCH_PAGES", "16"))
JOBS = os.cpu_count() or 1


def alternate(commands):
    """Seconds of each named command, run in turn RUNS times after one warm-up each."""
    return command_timing.alternate(commands, RUNS)




def recall(texts, words):
    """Known words found over all pages, out of all known words."""
    found = total = 0
    for text in texts:
        remaining = [text_test.bare(w) for w in text.split()]
        for word in words:
            total += 1
            if text_test.bare(word) in remaining:
                remaining.remove(text_test.bare(word))
                found += 1
    return found / total



def main():
    for program in ("gs", "tesseract", "ocrmypdf", "pdftotext", "pdfimages"):
        if shutil.which(program) is None:
            sys.exit(f"text_speed: {program} is missing (./dev.sh setup; ocrmypdf: apt install "
                     "ocrmypdf)")
    with tempfile.TemporaryDirectory(prefix="faxpage-bench-") as folder:
        os.chdir(folder)
        pathlib.Path("page.ps").write_text(text_test.program())
        words = [w[0] for w in text_test.known_words("page.ps")]
        run(f"{TOOL} create one.fax page.ps --g4 --fine && {TOOL} delete one.fax 2")
        run(f"{TOOL} extract one.fax 1 -o one.tif")
        table("One fine page, one thread (faxpage) against the tesseract command",
              alternate({"faxpage text -j 1": f"{TOOL} -q text one.fax -j 1 -o one.txt",
                         "tesseract": "tesseract one.tif one 2>/dev/null"}),
              "tesseract")
        copies = " ".join(["page.ps"] * (PAGES // 2))
        for resolution in ("fine", "standard"):
            fax = f"{resolution}.fax"
            run(f"{TOOL} create {fax} {copies} --g4 --{resolution}")
            run(f"mkdir -p {resolution} && {TOOL} extract {fax} all -o {resolution}/p-%03d.tif "
                f"&& {TOOL} extract {fax} all -o {resolution}.tif")
            ours = f"{TOOL} -q text {fax} -j {JOBS} --auto-rotate -o {resolution}.txt"
            unturned = f"{TOOL} -q text {fax} -j {JOBS} -o {resolution}-unturned.txt"
            ocrmypdf = (f"ocrmypdf -q --jobs {JOBS} --rotate-pages -l eng --force-ocr "
                        f"{resolution}.tif {resolution}-ocrmypdf.pdf")
            each = (f"ls {resolution}/p-*.tif | OMP_THREAD_LIMIT=1 xargs -P {JOBS} -I{{}} "
                    "tesseract {} {}.t 2>/dev/null")
            table(f"{PAGES} {resolution} pages on {JOBS} threads",
                  alternate({f"faxpage text -j {JOBS} --auto-rotate": ours,
                             f"faxpage text -j {JOBS}": unturned,
                             f"ocrmypdf --jobs {JOBS}": ocrmypdf,
                             f"tesseract x {PAGES} (xargs -P {JOBS})": each}),
                  f"ocrmypdf --jobs {JOBS}")
            ours_text = pathlib.Path(f"{resolution}.txt").read_text().split("\f")
            peer_text = run(f"pdftotext {resolution}-ocrmypdf.pdf -").stdout.decode().split("\f")
            each_text = [p.read_text() for p in sorted(pathlib.Path(resolution).glob("*.t.txt"))]
            images = run(f"pdfimages -list {resolution}-ocrmypdf.pdf").stdout.decode()
            ccitt = all(line.split()[8] == "ccitt" for line in images.splitlines()[2:])
            size = os.path.getsize(f"{resolution}-ocrmypdf.pdf")
            print(f"\n{resolution}: recall of the known words")
            print("| reader | recall |")
            print("|---|---|")
            unturned_text = pathlib.Path(f"{resolution}-unturned.txt").read_text().split("\f")
            print(f"| faxpage text --auto-rotate | {recall(ours_text, words):.3f} |")
            print(f"| faxpage text (no rotation) | {recall(unturned_text, words):.3f} |")
            print(f"| ocrmypdf --rotate-pages (pdftotext) | {recall(peer_text[:PAGES], words):.3f} |")
            print(f"| tesseract (no rotation) | {recall(each_text, words):.3f} |")
            print(f"ocrmypdf's PDF: {size} bytes, images CCITT as stored: {ccitt}; "
                  f"the fax file: {os.path.getsize(fax)} bytes")


if __name__ == "__main__":
    main()
