"""Page.text and Page.words against the tool's text command on a page of typeset text (its
boxes are checked against where ghostscript set the words in tests/tool/text_test.py)."""

import json
import os
import re
import subprocess
import threading

import pytest

import faxpage

LETTER = """%!PS
<< /PageSize [612 792] >> setpagedevice
/Times-Roman findfont 14 scalefont setfont
72 700 moveto (Please find enclosed the signed contract for the new office.) show
72 680 moveto (The keys will be handed over on the first of June.) show
/Helvetica findfont 12 scalefont setfont
72 650 moveto (Reference 7730 should appear on every invoice.) show
showpage
"""


@pytest.fixture(scope="module")
def letter(tool, tmp_path_factory):
    folder = tmp_path_factory.mktemp("text")
    ps = folder / "letter.ps"
    ps.write_text(LETTER)
    pbm = folder / "letter.pbm"
    # Rendered here at 204 x 98 dpi on a fax line, without the sanitizer runtime the asan
    # build preloads into the interpreter (and so into its children), which ghostscript
    # cannot run under.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw",
                    "-r204x98", "-g1728x1078", f"-sOutputFile={pbm}", str(ps)],
                   check=True, env=env)
    fax = folder / "letter.fax"
    tool.run("create", fax, pbm, pbm, "--standard")
    return fax


def test_text_and_words_are_what_the_tool_reads(letter, tool):
    report = json.loads(tool.run("text", letter, "--json").stdout)
    with faxpage.open(letter) as f:
        for page, expected in zip(f, report["pages"]):
            assert page.text() == expected["text"]
            words = page.words()
            assert [w.text for w in words] == [w["text"] for w in expected["words"]]
            assert [list(w.box) for w in words] == [w["box"] for w in expected["words"]]
            assert [w.line for w in words] == [w["line"] for w in expected["words"]]
    assert "signed contract" in report["pages"][0]["text"]
    assert "7730" in report["pages"][1]["text"]


def test_words_lie_on_the_page_in_its_own_pixels(letter):
    # A standard page is read at square pixels; the boxes come back in its 98-dpi rows.
    with faxpage.open(letter) as f:
        page = f[0]
        words = page.words()
        assert words[0].text == "Please"
        left, top, width, height = words[0].box
        assert left == pytest.approx(72 / 72 * 204, abs=20)
        assert top + height == pytest.approx((792 - 700) / 72 * 98, abs=10)
        assert all(0 <= w.confidence <= 100 for w in words)
        assert all(0 <= w.box[1] < page.height for w in words)


def test_unknown_language_is_a_value_error(letter):
    with faxpage.open(letter) as f:
        with pytest.raises(ValueError, match="tesseract-ocr-zzz"):
            f[0].text(lang="zzz")
        with pytest.raises(ValueError, match="not a language name"):
            f[0].words(lang="../eng")


def test_pages_are_read_from_several_threads_at_once(letter):
    with faxpage.open(letter) as f:
        alone = [page.text() for page in f]
        results = {}

        def read(i):
            results[i] = f[i % 2].text()

        threads = [threading.Thread(target=read, args=(i,)) for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert [results[i] for i in range(4)] == alone * 2


@pytest.fixture(scope="module")
def turned(letter, tmp_path_factory):
    """The letter's page upright, then turned upside down, at 204 x 98 dpi."""
    folder = tmp_path_factory.mktemp("turned")
    with faxpage.open(letter) as f:
        upright = f[0].to_numpy()
    fax = folder / "turned.fax"
    faxpage.create(str(fax), [upright, upright[::-1, ::-1].copy()], resolution="standard")
    return fax


def test_read_text_gives_the_turn_the_tool_finds(turned, tool):
    report = json.loads(tool.run("text", turned, "--json", "--auto-rotate").stdout)
    with faxpage.open(turned) as f:
        for page, expected in zip(f, report["pages"]):
            read = page.read_text(auto_rotate=True)
            assert isinstance(read, faxpage.PageText)
            assert read.rotate == expected["rotate"]
            assert read.text == expected["text"]
            assert [list(w.box) for w in read.words] == [w["box"] for w in expected["words"]]
            assert "signed contract" in read.text
        assert [p["rotate"] for p in report["pages"]] == [0, 180]
        # Without auto_rotate nothing is turned.
        assert f[1].read_text().rotate == 0


def test_export_with_ocr_is_extract_with_ocr(turned, tool, tmp_path):
    """The same bytes as the tool's extract --ocr, and the same image data as without OCR."""
    for options, kwargs in [([], {}), (["--auto-rotate"], {"auto_rotate": True})]:
        told = tmp_path / f"tool{len(options)}.pdf"
        tool.run("extract", turned, "all", "-o", told, "--ocr", *options)
        ours = tmp_path / f"ours{len(options)}.pdf"
        with faxpage.open(turned) as f:
            assert f.export(str(ours), ocr=True, **kwargs) == 2
        assert ours.read_bytes() == told.read_bytes()


@pytest.mark.parametrize("kwargs, words", [
    ({"ocr": True, "format": "tif"}, "only a PDF output can have it"),
    ({"ocr": True, "format": "png", "target": "p%d.png"}, "only a PDF output can have it"),
    ({"auto_rotate": True}, "needs OCR"),
    ({"ocr": True, "lang": "zzz"}, "tesseract-ocr-zzz"),
    ({"ocr": True, "lang": "../eng"}, "not a language name"),
], ids=["tif", "png", "auto-rotate-alone", "missing-language", "not-a-language"])
def test_ocr_requests_that_cannot_be(letter, tmp_path, kwargs, words):
    kwargs = dict(kwargs)
    target = tmp_path / kwargs.pop("target", "out.pdf")
    with faxpage.open(letter) as f:
        with pytest.raises(ValueError, match=re.escape(words)):
            f.export(str(target), **kwargs)
    assert list(tmp_path.iterdir()) == []


def test_a_page_too_large_to_read_is_written_without_text(tmp_path, tool):
    # A fax roll longer than the bound on a reader's memory: a warning naming the page, and
    # the page written as its image, as the tool writes it.
    import numpy as np

    fax = tmp_path / "long.fax"
    roll = np.zeros((20000, 1728), dtype=bool)
    roll[100:140, 100:900] = True
    faxpage.create(str(fax), [roll], scale=False)
    with faxpage.open(fax) as f:
        with pytest.warns(RuntimeWarning, match=r"page 1: too large to read its text"):
            f.export(str(tmp_path / "ours.pdf"), ocr=True)
    told = tool.run("extract", fax, "all", "-o", tmp_path / "tool.pdf", "--ocr")
    assert "page 1: too large to read its text" in told.stderr
    assert (tmp_path / "ours.pdf").read_bytes() == (tmp_path / "tool.pdf").read_bytes()
