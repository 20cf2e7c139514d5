"""Files written by the package: create, append and delete round trips, checked by reading
back and by the tool (info, extract, check)."""

import io
import os

import numpy as np
import pytest
from PIL import Image

import faxpage
from conftest import draw_page


def _check_with_tool(tool, fax, expected, folder):
    """The tool lists, extracts and checks fax as holding exactly the expected pages."""
    assert len(tool.info(fax)) == len(expected)
    for number, pixels in enumerate(expected, 1):
        np.testing.assert_array_equal(tool.extract(fax, number, folder), pixels)
    tool.run("check", fax)


@pytest.mark.parametrize("coding", ["g3", "g4"])
@pytest.mark.parametrize("resolution,y_dpi", [("fine", 196), ("standard", 98)])
def test_create_round_trip(tmp_path, tool, pages, coding, resolution, y_dpi):
    fax = tmp_path / "made.fax"
    assert faxpage.create(fax, pages, coding=coding, resolution=resolution) == len(pages)
    with faxpage.open(fax) as f:
        assert len(f) == len(pages)
        for page, drawn in zip(f, pages):
            assert (page.compression, page.dpi, page.fine) == (coding, (204, y_dpi), y_dpi == 196)
            np.testing.assert_array_equal(page.to_numpy(), drawn)
    listed = tool.info(fax)
    assert [entry["compression"] for entry in listed] == [coding] * len(pages)
    assert [entry["ydpi"] for entry in listed] == [y_dpi] * len(pages)
    _check_with_tool(tool, fax, pages, tmp_path)


def _as_images():
    """How one drawn page may be given, and the pixels it must become."""
    black = draw_page(90, 83, 7)
    grey = np.where(black, 40, 200).astype(np.uint8)
    pil_1 = Image.fromarray(~black)  # Pillow's "1": True is white
    rgba = np.zeros((90, 83, 4), np.uint8)
    rgba[..., 3] = np.where(black, 255, 0)  # black where opaque, transparent (white) elsewhere
    palette = Image.fromarray(grey).convert("P")
    return [
        ("bool", black),
        ("uint8 grey", grey),
        ("uint8 at the threshold", np.where(black, 127, 128).astype(np.uint8)),
        ("non-contiguous bool", np.asfortranarray(black)),
        ("pil 1", pil_1),
        ("pil L", Image.fromarray(grey)),
        ("pil RGB", Image.fromarray(grey).convert("RGB")),
        ("pil RGBA", Image.fromarray(rgba, "RGBA")),
        ("pil P", palette),
    ], black


IMAGES, IMAGES_BLACK = _as_images()


@pytest.mark.parametrize("image", [image for _, image in IMAGES], ids=[name for name, _ in IMAGES])
def test_images_of_every_kind_become_black_and_white(tmp_path, image):
    fax = tmp_path / "kinds.fax"
    faxpage.create(fax, image)  # one image alone is one page
    with faxpage.open(fax) as f:
        assert len(f) == 1
        pixels = f[0].to_numpy()
    # Stored 96 wide, the next multiple of 16, the added columns white.
    assert pixels.shape == (90, 96)
    np.testing.assert_array_equal(pixels[:, :83], IMAGES_BLACK)
    assert not pixels[:, 83:].any()


def test_many_pages_keep_their_order(tmp_path, tool):
    drawn = [draw_page(40 + number, 64, 100 + number) for number in range(40)]
    fax = tmp_path / "many.fax"
    assert faxpage.create(fax, (page for page in drawn)) == 40
    with faxpage.open(fax) as f:
        for page, expected in zip(f, drawn):
            np.testing.assert_array_equal(page.to_numpy(), expected)
    tool.run("check", fax)


def test_create_replaces_a_file_only_when_complete(tmp_path, pages):
    fax = tmp_path / "kept.fax"
    faxpage.create(fax, pages[:1])
    before = fax.read_bytes()
    with pytest.raises(TypeError):
        faxpage.create(fax, [pages[1], 42, pages[2]])
    with pytest.raises(FileNotFoundError):
        faxpage.create(fax, [pages[1], tmp_path / "missing.png", pages[2]])
    with pytest.raises(ValueError, match="no images"):
        faxpage.create(fax, [])
    assert fax.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["kept.fax"]  # no hidden copy left behind
    faxpage.create(fax, pages)
    with faxpage.open(fax) as f:
        assert len(f) == 3


def test_the_longest_name_is_created_and_appended_to(tmp_path, pages):
    """A name of 255 bytes, the most a name may have: the hidden copy beside it has a short
    name of its own, so create replaces it, and append adds to it, like any other."""
    fax = tmp_path / ("f" * 251 + ".fax")
    short = tmp_path / "short.fax"
    for path in (fax, short):
        assert faxpage.create(path, pages[:2]) == 2
        faxpage.create(path, pages[:1])
        with faxpage.open(path, "a") as f:
            assert f.append(pages[2]) == 1
    assert fax.read_bytes() == short.read_bytes()
    with faxpage.open(fax) as f:
        assert len(f) == 2
    assert sorted(os.listdir(tmp_path)) == sorted([fax.name, short.name])


def test_append_round_trip(tmp_path, tool, pages):
    fax = tmp_path / "grow.fax"
    faxpage.create(fax, pages[0], coding="g3")
    with faxpage.open(fax, "r+") as f:
        assert f.append(pages[1:]) == 2
        assert f.append(Image.fromarray(~pages[0]), coding="g3", resolution="standard") == 1
        assert len(f) == 4
        assert [p.compression for p in f] == ["g3", "g4", "g4", "g3"]
        assert f[-1].dpi == (204, 98)
        np.testing.assert_array_equal(f[2].to_numpy(), pages[2])
    with faxpage.open(fax) as f:
        assert len(f) == 4
    listed = tool.info(fax)
    assert [entry["compression"] for entry in listed] == ["g3", "g4", "g4", "g3"]
    _check_with_tool(tool, fax, pages + pages[:1], tmp_path)


def test_append_mode_creates_a_missing_file(tmp_path, tool, pages):
    fax = tmp_path / "new.fax"
    with faxpage.open(fax, "a") as f:
        assert len(f) == 0
        f.append(pages)
    _check_with_tool(tool, fax, pages, tmp_path)


def test_append_needs_a_writable_mode(tmp_path, pages):
    fax = tmp_path / "read.fax"
    faxpage.create(fax, pages)
    before = fax.read_bytes()
    with faxpage.open(fax) as f:
        with pytest.raises(io.UnsupportedOperation, match="reading only"):
            f.append(pages[0])
        with pytest.raises(io.UnsupportedOperation):
            f.delete(0)
    assert fax.read_bytes() == before


@pytest.mark.parametrize(
    "deleted,kept",
    [(0, [1, 2]), (1, [0, 2]), (-1, [0, 1]), ([0, 2], [1]), ([2, -1, 0], [1]), (slice(1, None), [0])],
    ids=["first", "middle", "last", "two", "repeated", "slice"],
)
def test_delete_round_trip(tmp_path, tool, pages, deleted, kept):
    fax = tmp_path / "shrink.fax"
    faxpage.create(fax, pages)
    with faxpage.open(fax, "r+") as f:
        f.delete(deleted)
        assert len(f) == len(kept)
        for page, index in zip(f, kept):
            np.testing.assert_array_equal(page.to_numpy(), pages[index])
    _check_with_tool(tool, fax, [pages[index] for index in kept], tmp_path)


def test_del_item_and_stale_pages(tmp_path, pages):
    fax = tmp_path / "stale.fax"
    faxpage.create(fax, pages)
    with faxpage.open(fax, "r+") as f:
        taken = f[2]
        del f[0]
        with pytest.raises(RuntimeError, match="deleted"):
            taken.to_numpy()
        np.testing.assert_array_equal(f[1].to_numpy(), pages[2])


def test_delete_keeps_one_page(tmp_path, pages):
    fax = tmp_path / "last.fax"
    faxpage.create(fax, pages)
    before = fax.read_bytes()
    with faxpage.open(fax, "r+") as f:
        with pytest.raises(ValueError, match="without pages"):
            f.delete([0, 1, 2])
        with pytest.raises(IndexError):
            f.delete(3)
        assert len(f) == 3
    assert fax.read_bytes() == before


@pytest.mark.parametrize("trailer", [b"", b"not a page, kept" * 20], ids=["file ends", "trailer"])
def test_deleted_pages_leave_no_byte_behind(tmp_path, tool, pages, trailer):
    fax = tmp_path / "private.fax"
    faxpage.create(fax, pages)
    with open(fax, "ab") as out:
        out.write(trailer)
    with faxpage.open(fax) as f:
        secrets = [f[0].raw_data(), f[2].raw_data()]
    with faxpage.open(fax, "r+") as f:
        f.delete(0)  # page 3 moves up: its old place must be cleared too
    stored = fax.read_bytes()
    with faxpage.open(fax) as f:
        chain_end = len(stored) - len(trailer)
        assert stored.find(secrets[0]) == -1
        assert stored.count(secrets[1]) == 1
        np.testing.assert_array_equal(f[1].to_numpy(), pages[2])
    assert stored[chain_end:] == trailer
    if not trailer:
        tool.run("check", fax)


def test_a_deleted_last_page_takes_its_run_on_codes_along(tmp_path):
    """Page 3, the last, records 10 bytes less data than its codes take, so they run on behind
    the chain: deleting it clears them too, all but the end-of-page code decoding never needed."""
    regressions = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "regressions")
    source = os.path.join(regressions, "delete-refused-moving-page-whose-data-run-past-its-size.fax")
    with open(source, "rb") as given:
        before = given.read()
    fax = tmp_path / "f.fax"
    fax.write_bytes(before)
    with faxpage.open(fax, "r+") as f:
        f.delete(2)
    after = fax.read_bytes()
    assert len(after) == len(before)
    assert after[775:-3] == bytes(len(before) - 778)
    assert after[-3:] == before[-3:]


def test_a_delete_that_would_damage_a_page_is_refused(tmp_path):
    """Page 3 records 10 bytes less data than its codes take, and they run on behind the page:
    deleting a page in front of it would move it without them. The library refuses, the file
    and the open FaxFile as they were."""
    before = _regression("delete-refused-moving-page-whose-data-run-past-its-size.fax")
    fax = tmp_path / "f.fax"
    fax.write_bytes(before)
    with faxpage.open(fax, "r+") as f:
        expected = [page.to_numpy() for page in f]
        for delete in (lambda: f.delete(0), lambda: f.__delitem__(1), lambda: f.delete([0, 1])):
            with pytest.raises(faxpage.FormatError, match="page 3's coded data run 7 bytes past"):
                delete()
            assert len(f) == 3
            for page, image in zip(f, expected):
                np.testing.assert_array_equal(page.to_numpy(), image)
    assert fax.read_bytes() == before


def _regression(name):
    regressions = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "regressions")
    with open(os.path.join(regressions, name), "rb") as given:
        return given.read()


def test_appending_keeps_every_column_of_a_width_between_steps(tmp_path):
    """A page records its width in steps of 16: an image between steps is widened with white."""
    drawn = np.random.default_rng(3).random((30, 1001)) < 0.5
    drawn[:, -1] = True  # ink in the last column
    fax = tmp_path / "wide.fax"
    faxpage.create(fax, [drawn, drawn[:, :17]])
    with faxpage.open(fax) as f:
        assert [page.width for page in f] == [1008, 32]
        for page, image in zip(f, (drawn, drawn[:, :17])):
            got = page.to_numpy()
            np.testing.assert_array_equal(got[:, : image.shape[1]], image)
            assert not got[:, image.shape[1] :].any()


def test_an_image_that_is_no_image_leaves_the_pages_before_it(tmp_path, pages):
    fax = tmp_path / "f.fax"
    faxpage.create(fax, pages[:1])
    with faxpage.open(fax, "a") as f:
        with pytest.raises(TypeError):
            f.append(pages[1:] + [object(), pages[0]])
        assert len(f) == 3
        np.testing.assert_array_equal(f[2].to_numpy(), pages[2])


def test_appends_wait_for_decodes_on_other_threads(tmp_path, pages):
    import threading

    fax = tmp_path / "busy.fax"
    faxpage.create(fax, pages)
    failures = []
    with faxpage.open(fax, "r+") as f:

        def decode():
            try:
                for round_ in range(20):
                    index = round_ % 3
                    np.testing.assert_array_equal(f[index].to_numpy(), pages[index])
            except Exception as error:  # reported in the test's own thread
                failures.append(error)

        readers = [threading.Thread(target=decode) for _ in range(4)]
        for reader in readers:
            reader.start()
        for _ in range(10):
            f.append(pages[1])
        for reader in readers:
            reader.join()
        assert not failures
        assert len(f) == 13
        np.testing.assert_array_equal(f[-1].to_numpy(), pages[1])


def test_open_files_and_pages_do_not_pickle(tmp_path, pages):
    import pickle

    fax = tmp_path / "local.fax"
    faxpage.create(fax, pages)
    with faxpage.open(fax) as f:
        for value in (f, f[0]):
            with pytest.raises(TypeError, match="path"):
                pickle.dumps(value)


def test_implausible_resolution_is_ignored_with_a_warning(tmp_path):
    """A 9999-dpi tag is a broken tag: the image keeps its pixels, with a UserWarning, as the
    tool warns, instead of shrinking to a few pixels."""
    fax = str(tmp_path / "x.fax")
    image = Image.new("1", (1728, 220), 1)
    image.info["dpi"] = (9999, 9999)
    with pytest.warns(UserWarning, match="9999 x 9999 dpi"):
        faxpage.create(fax, [image])
    path = str(tmp_path / "huge.png")
    image.save(path, dpi=(9999, 9999))
    with pytest.warns(UserWarning, match="huge.png: the image records"):
        faxpage.create(fax, [path])
    with faxpage.open(fax) as f:
        assert (f[0].width, f[0].height) == (1728, 220)


@pytest.mark.parametrize(
    "name, append_refused, delete_refused",
    [
        # Page 2's sizes end it halfway through its data, where an appended page would go.
        ("check-page-sizes-end-inside-its-data.fax", "page 2's coded data run to offset 650",
         "page 2's data .* lie outside the page"),
        # Page 2 is 0 rows high over data: where its codes end cannot be told.
        ("check-page-of-no-rows-over-data.fax", "0 rows high over 191 bytes of data",
         "0 rows high over 191 bytes of data"),
    ],
)
def test_an_edit_that_would_damage_a_page_is_refused(tmp_path, name, append_refused,
                                                     delete_refused):
    """The library's rule holds for the package as for the tool: an append or a deletion that
    would write over or leave behind what a page that stays is read from raises FormatError
    with the file as it was, and check names what is wrong."""
    before = _regression(name)
    fax = tmp_path / "f.fax"
    fax.write_bytes(before)
    with faxpage.open(fax, "r+") as f:
        assert f.check()
        with pytest.raises(faxpage.FormatError, match=append_refused):
            f.append(np.zeros((8, 16), dtype=bool))
        with pytest.raises(faxpage.FormatError, match=delete_refused):
            f.delete(0)
        assert len(f) == 2
    assert fax.read_bytes() == before
