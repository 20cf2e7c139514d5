#!/usr/bin/env python3
"""Searchable PDFs of fax pages: `faxpage convert --ocr` beside `ocrmypdf --jobs N` on the same
pages, in the same run.

The pages are those of tests/tool/text_test.py (a page of known text typeset by ghostscript
and the same page upside down), PAGES of them, each pair set a point further right and down
than the one before (so that no two pages are the same image, which a writer could store
once), made a fax file by the tool at 204 x 196 (fine)
and 204 x 98 (standard) dpi, Group 4, and extracted as one Group 4 TIFF for ocrmypdf (the same
pixels, the same CCITT data). For each resolution:

  time:    `faxpage convert -j N --ocr --auto-rotate` of the fax file against
           `ocrmypdf --jobs N --rotate-pages --output-type pdf` of its TIFF, and the same two
           making PDF/A (`--pdfa` against ocrmypdf's default output), alternately, RUNS
           rounds, every core;
  recall:  the known words pdftotext gives of each PDF (lower-cased, punctuation at the ends
           stripped, as a multiset over every page: the matching of tests/tool/ocr_pdf_test.py);
  size:    each PDF's bytes, beside the fax file's;
  images:  whether pdfimages -list shows every image as ccitt, and whether its data
           (pdfimages -ccitt) are byte for byte the fax file's stored page data.

Usage: bench/ocr_pdf_speed.py [BUILD_DIR]  (default build/native); FAXPAGE_BENCH_RUNS (3) and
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
import ocr_pdf_test  # noqa: E402  (the word matching)
import text_test  # noqa: E402  (the typeset page and its known words)

BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/native").resolve()
TOOL = str(BUILD / "tools" / "faxpage")
sys.path.insert(0, str(BUILD / "python"))
import faxpage  # noqa: E402  (the pages' stored data)

RUNS = int(os.environ.get("FAXPAGE_BENCH_RUNS", "3"))
PAGES = int(os.environ.get("FAXPAGE_BENCH_PAGES", "16"))
JOBS = os.cpu_count() or 1


def alternate(commands):
    """Seconds of each named command, run in turn RUNS times after one warm-up each."""
    return command_timing.alternate(commands, RUNS)




def recall(pdf, words):
    """The known words pdftotext gives over every page of pdf, out of all set on them."""
    pages = run(f"pdftotext {pdf} -").stdout.decode().split("\f")[:PAGES]
    found = [word for page in pages for word in page.split()]
    return ocr_pdf_test.recall(found, words * PAGES)


def images(pdf, fax):
    """(every image CCITT, every image's data the fax page's stored bytes)."""
    listed = run(f"pdfimages -list {pdf}").stdout.decode().splitlines()[2:]
    ccitt = len(listed) == PAGES and all(line.split()[8] == "ccitt" for line in listed)
    folder = pathlib.Path(pdf + ".images")
    folder.mkdir()
    run(f"pdfimages -ccitt {pdf} {folder}/i")
    data = sorted(folder.glob("i-*.ccitt"))
    with faxpage.open(fax) as f:
        stored = [page.raw_data() for page in f]
    same = len(data) == len(stored) and all(d.read_bytes() == s for d, s in zip(data, stored))
    return ccitt, same



def main():
    for program in ("gs", "ocrmypdf", "pdftotext", "pdfimages"):
        if shutil.which(program) is None:
            sys.exit(f"ocr_pdf_speed: {program} is missing (./dev.sh setup; ocrmypdf: apt "
                     "install ocrmypdf)")
    print(f"load before: {os.getloadavg()[0]:.1f} on {JOBS} cores; {RUNS} rounds, {PAGES} pages")
    with tempfile.TemporaryDirectory(prefix="faxpage-bench-") as folder:
        os.chdir(folder)
        pathlib.Path("page.ps").write_text(text_test.program())
        words = [w[0] for w in text_test.known_words("page.ps")]
        copies = []
        for shift in range(PAGES // 2):
            # The upright page moved right and down, the upside-down one as it shows upright.
            pathlib.Path(f"page{shift}.ps").write_text(
                text_test.program()
                .replace("gsave\n", f"gsave {shift} {-shift} translate\n", 1)
                .replace("gsave 612 792 translate", f"gsave {612 - shift} {792 + shift} translate"))
            copies.append(f"page{shift}.ps")
        copies = " ".join(copies)
        for resolution in ("fine", "standard"):
            fax = f"{resolution}.fax"
            run(f"{TOOL} create {fax} {copies} --g4 --{resolution}")
            run(f"{TOOL} extract {fax} all -o {resolution}.tif")
            outputs = {
                f"faxpage convert --ocr -j {JOBS}": (
                    f"{TOOL} -q convert {fax} -o ours/%f.pdf -j {JOBS} --ocr --auto-rotate",
                    f"ours/{resolution}.pdf"),
                f"ocrmypdf --jobs {JOBS}": (
                    f"ocrmypdf -q --jobs {JOBS} --rotate-pages -l eng --output-type pdf "
                    f"{resolution}.tif {resolution}-ocrmypdf.pdf", f"{resolution}-ocrmypdf.pdf"),
                f"faxpage convert --ocr --pdfa -j {JOBS}": (
                    f"{TOOL} -q convert {fax} -o oursa/%f.pdf -j {JOBS} --ocr --auto-rotate "
                    "--pdfa", f"oursa/{resolution}.pdf"),
                f"ocrmypdf --jobs {JOBS} (PDF/A)": (
                    f"ocrmypdf -q --jobs {JOBS} --rotate-pages -l eng {resolution}.tif "
                    f"{resolution}-ocrmypdf-a.pdf", f"{resolution}-ocrmypdf-a.pdf"),
            }
            times = alternate({name: command for name, (command, _) in outputs.items()})
            table(f"{PAGES} {resolution} pages on {JOBS} threads", times,
                  f"ocrmypdf --jobs {JOBS}")
            print(f"\n{resolution}: what each PDF holds (the fax file: "
                  f"{os.path.getsize(fax)} bytes)")
            print("| PDF of | recall | bytes | images ccitt | data as stored |")
            print("|---|---|---|---|---|")
            for name, (_, pdf) in outputs.items():
                ccitt, same = images(pdf, fax)
                print(f"| {name} | {recall(pdf, words):.3f} | {os.path.getsize(pdf)} | "
                      f"{ccitt} | {same} |")
    print(f"\nload after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
