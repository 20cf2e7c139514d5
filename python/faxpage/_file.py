"""Fax page files and their pages, over the faxpage library (faxpage._faxpage)."""

import builtins
import collections.abc
import contextlib
import io
import operator
import os
import warnings

import numpy as np

from . import _faxpage, _images
from ._errors import DamagedPageError

__all__ = ["FaxFile", "Page", "PageText", "Word", "open", "create"]

_CODINGS = ("g3", "g4")
_RESOLUTIONS = {"fine": _faxpage.FINE_Y_DPI, "standard": _faxpage.STANDARD_Y_DPI}
_MODES = ("r", "r+", "a")


def _display_name(path):
    return os.fsdecode(path)


def _c_name(path):
    encoded = os.fsencode(path)
    if b"\0" in encoded:  # the library takes C strings: the name would end there
        raise ValueError("embedded null byte")
    return encoded


def _native(make, shown):
    """make()'s result; an OSError the library raised with the system's cause (its subclass
    chosen by the errno, FileNotFoundError, PermissionError, IsADirectoryError, ...) names
    shown as its filename."""
    try:
        return make()
    except OSError as error:
        if error.errno is None:
            raise
        raise type(error)(error.errno, error.strerror, shown) from None


def _native_open(path, mode, shown=None):
    """The library's file at path, for mode 'r+' and 'a' under the edit lock the tool takes
    too; errors name shown (path unless given)."""
    encoded = _c_name(path)
    return _native(lambda: _faxpage.File(encoded, mode), path if shown is None else shown)


class _PageOptions:
    """How images become pages: the coding, and the page rule's options (fine or standard
    rows, scaling, dithering), as create and append take them. coding None codes images as
    'g4' and keeps the pages of fax page files as stored, as the tool does without --g3 or
    --g4; a coding given recodes the fax pages of the other coding too."""

    __slots__ = ("coding", "fax_coding", "fine", "scale", "dither")

    def __init__(self, coding, resolution, scale, dither):
        if coding is not None and coding not in _CODINGS:
            raise ValueError(f"coding must be 'g3', 'g4' or None, not {coding!r}")
        if resolution not in _RESOLUTIONS:
            raise ValueError(f"resolution must be 'fine' or 'standard', not {resolution!r}")
        self.coding = "g4" if coding is None else coding
        self.fax_coding = coding
        self.fine = resolution == "fine"
        self.scale = bool(scale)
        self.dither = bool(dither)


def _is_path(value):
    return isinstance(value, (str, bytes, os.PathLike))


def _image_list(images):
    """images as an iterable of single images and image files: one stands for itself."""
    if _images.is_image(images) or _is_path(images):
        return (images,)
    try:
        return iter(images)
    except TypeError:
        raise TypeError(
            "a page image must be a Pillow image, a numpy array or an image file's path, not "
            f"{type(images).__name__}"
        ) from None


def _image_page(image, options):
    """The page of an image in memory, made under the page rule (the library works with the
    interpreter lock released)."""
    pixels, width, bilevel, (x_dpi, y_dpi) = _images.rows(image)
    return _faxpage.page_of_image(
        pixels, width, bilevel, x_dpi, y_dpi, options.fine, options.scale, options.dither
    )


def _file_pages(path, options):
    """The pages of the image file at path, each made as it is read. A file that cannot be
    opened raises the system's OSError."""
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    with builtins.open(path, "rb"):
        pass
    return _faxpage.ImagePages(encoded, os.fsdecode(path), options.fine, options.scale, options.dither)


def _append_fax_pages(native, source, shown, options):
    """Appends every page of the fax page file source (named shown) as the tool's create and
    add do: as stored, unless options ask for the other coding (a damaged page recoded with a
    RuntimeWarning). Returns how many pages were appended."""
    try:
        count = len(source)
        damaged = _faxpage.append_pages_of(native, source, options.fax_coding)
    finally:
        source.close()
    for warning in damaged:
        warnings.warn(f"{_display_name(shown)}: {warning}", RuntimeWarning, stacklevel=4)
    return count


def _append_images(native, images, options):
    """Appends every image (every page of an image file, every page of a fax page file) in
    order and returns how many pages were appended. The library encodes the pages on several
    threads (with the interpreter lock released), a few pages ahead of the one being written,
    and appends them in order, so memory stays flat however many there are. An image that is
    no image, or cannot be a page, leaves the pages before it appended."""
    images = _image_list(images)
    appender = _faxpage.Appender(native, options.coding, min(8, os.cpu_count() or 1))
    fax_pages = 0
    try:
        for image in images:
            source = _faxpage.open_fax_input(_c_name(image)) if _is_path(image) else None
            if source is not None:
                # The pages of the images before go in first.
                appender.finish()
                fax_pages += _append_fax_pages(native, source, image, options)
            elif _is_path(image):
                for page in _file_pages(image, options):
                    appender.push(page)
            else:
                appender.push(_image_page(image, options))
    except BaseException:
        # The pages handed in before are appended; what went wrong is raised either way.
        with contextlib.suppress(Exception):
            appender.finish()
        raise
    appender.finish()
    return appender.appended + fax_pages


Word = collections.namedtuple("Word", "text box confidence line")
Word.__doc__ = """A word recognised on a page: its text, its box (left, top, width, height) in
the page's pixels, tesseract's confidence from 0 to 100, and its line on the page, counted
from 0 in reading order."""

PageText = collections.namedtuple("PageText", "text words rotate")
PageText.__doc__ = """What was read on a page: its text in reading order (lines end in a newline,
paragraphs are parted by an empty line), its words as a list of Word, and rotate, the clockwise
turn in degrees (0, 90, 180 or 270) that shows the page upright, as a PDF page's /Rotate does:
0 unless orientation was looked for (auto_rotate) and found otherwise. Boxes are in the
page's own pixels, as stored, whatever the turn."""


class Page:
    """One page of an open fax page file.

    A page stays valid while its file is open and no page is deleted from it; pages taken
    before a deletion raise RuntimeError, since their index may name another page now.
    """

    __slots__ = ("_file", "_index", "_info", "_generation")

    def __init__(self, file, index):
        self._file = file
        self._index = index
        self._generation = file._native.generation
        self._info = file._native.page(index)

    def _live(self):
        native = self._file._native
        if native.generation != self._generation:
            raise RuntimeError(
                f"{self._file.name}: pages were deleted since page {self.number} was taken; "
                "take it from the file again"
            )
        return native

    @property
    def file(self):
        """The FaxFile the page belongs to."""
        return self._file

    @property
    def number(self):
        """The page's number, 1 for the first page."""
        return self._info.number

    @property
    def width(self):
        return self._info.width

    @property
    def height(self):
        return self._info.height

    @property
    def size(self):
        """(width, height) in pixels, as Pillow gives an image's size."""
        return (self._info.width, self._info.height)

    @property
    def compression(self):
        """'g3' (ITU-T T.4) or 'g4' (ITU-T T.6)."""
        return self._info.coding

    @property
    def fine(self):
        """True for 196 rows per inch, False for 98 (standard)."""
        return self._info.fine

    @property
    def dpi(self):
        """(horizontal, vertical) resolution: (204, 196) for fine pages, (204, 98) else."""
        return (self._info.x_dpi, self._info.y_dpi)

    def raw_data(self):
        """The page's compressed data as stored (T.4 or T.6 codes, as compression says)."""
        return self._live().read_data(self._index)

    def _rows(self, strict=True):
        """The page decoded: (rows, damage), rows packed as stored in memory (shape (height,
        stride), most significant bit first, 1 = black) and damage None or (rows_decoded,
        damaged_rows). With strict, damage raises DamagedPageError."""
        rows, damaged, damaged_rows, first_damaged_row, _ = self._live().decode(self._index)
        if not damaged:
            return rows, None
        rows_decoded = first_damaged_row if first_damaged_row >= 0 else self.height
        if strict:
            raise DamagedPageError(
                f"{self._file.name}: page {self.number} is damaged: {damaged_rows} of "
                f"{self.height} rows could not be decoded, from row {rows_decoded + 1}",
                page=self.number,
                partial=self._unpack(rows),
                rows_decoded=rows_decoded,
                damaged_rows=damaged_rows,
            )
        return rows, (rows_decoded, damaged_rows)

    def _unpack(self, rows):
        return np.unpackbits(rows, axis=1, count=self.width).view(np.bool_)

    def to_numpy(self, strict=True):
        """The page as a bool array of shape (height, width), True for black.

        A damaged page raises DamagedPageError, which carries the rows decoded so far; with
        strict=False the page is returned as far as it decodes, its lost rows white.
        """
        rows, _ = self._rows(strict)
        return self._unpack(rows)

    def to_pil(self, strict=True):
        """The page as a Pillow image of mode '1' with info['dpi'] set (strict as for
        to_numpy)."""
        from PIL import Image

        rows, _ = self._rows(strict)
        image = Image.frombytes(
            "1", self.size, rows.tobytes(), "raw", "1;I", rows.shape[1] if rows.size else 0, 1
        )
        image.info["dpi"] = self.dpi
        return image

    def read_text(self, lang="eng", auto_rotate=False):
        """The page's text, words and turn as a PageText, recognised by tesseract.

        lang is tesseract's language name (several joined by '+'), each from its Debian
        package tesseract-ocr-LANG; an unknown one raises ValueError. With auto_rotate a
        page turned sideways or upside down is found (tesseract-ocr-osd), read the right way
        up, and its rotate says the turn that shows it upright. Pages of 204 x 98 dpi are read
        at square pixels from a copy with every row doubled. A damaged page is read as far as
        it decodes; a page that cannot be read warns (RuntimeWarning) and gives no text.
        Engines are kept between calls, and calls from several threads run at once.
        """
        read, warning, rotate, text, words = _faxpage.read_text(
            self._live(), self._index, lang, auto_rotate)
        if not read:
            warnings.warn(f"{self._file.name}: page {self.number}: {warning}", RuntimeWarning,
                          stacklevel=2)
        return PageText(text, [Word(word, (left, top, width, height), confidence, line)
                               for word, left, top, width, height, confidence, line in words],
                        rotate)

    def text(self, lang="eng", auto_rotate=False):
        """The page's text in reading order (read_text(lang, auto_rotate).text): lines end in
        a newline, paragraphs are parted by an empty line."""
        return self.read_text(lang, auto_rotate).text

    def words(self, lang="eng", auto_rotate=False):
        """The page's words as a list of Word (text, box, confidence, line), in reading order,
        boxes in the page's pixels whatever the resolution (read_text(lang,
        auto_rotate).words)."""
        return self.read_text(lang, auto_rotate).words

    def __repr__(self):
        return (
            f"<faxpage.Page {self.number} of {self._file.name!r}: {self.width} x {self.height}, "
            f"{self.compression}, {'fine' if self.fine else 'standard'}>"
        )

    def __reduce__(self):
        raise TypeError("a faxpage.Page cannot be pickled: pass the file's path and the page's "
                        "number to other processes and open the file there")


class FaxFile(collections.abc.Sequence):
    """An open fax page file: a sequence of its pages, and a context manager that closes it.

    The file is indexed once when it is opened; pages are then reached by index without
    reading the chain again. f[0] is page 1, f[-1] the last page.
    """

    def __init__(self, native, name, mode):
        self._native = native
        self._name = name
        self._mode = mode

    @property
    def name(self):
        """The file's path as it was given."""
        return self._name

    @property
    def mode(self):
        return self._mode

    @property
    def closed(self):
        return self._native.closed

    @property
    def notes(self):
        """What opening found of an edit of the file that a crash interrupted: that it was
        finished from its journal, that the pages are read from the edit's complete copy, or
        why a journal was ignored; each was also issued as a RuntimeWarning. Usually empty."""
        return tuple(self._native.notes)

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.close()

    def close(self):
        """Brings the page counts in the headers up to date and closes the file. Closing a
        closed file does nothing."""
        self._native.close()

    def flush(self):
        """Brings the page counts in the headers up to date."""
        self._native.flush()

    def __len__(self):
        return len(self._native)

    def _index(self, index):
        index = operator.index(index)
        count = len(self._native)
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError(f"{self._name}: page index out of range (the file has {count} pages)")
        return index

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [Page(self, i) for i in range(*index.indices(len(self._native)))]
        return Page(self, self._index(index))

    def __iter__(self):
        for index in range(len(self._native)):
            yield Page(self, index)

    def _require_writable(self):
        if self._native.closed:
            raise ValueError("I/O operation on closed file")
        if not self._native.writable:
            raise io.UnsupportedOperation(
                f"{self._name}: the file is open for reading only (open it with mode 'r+' or "
                "'a' to change it)"
            )

    def append(self, images, coding=None, resolution="fine", scale=True, dither=False):
        """Appends one page per image behind the last page and returns how many were appended.

        images is a Pillow image, a 2-dimensional numpy array, an image file's path (every
        page of it: PNG, TIFF, PDF, PostScript, the netpbm family), a fax page file's path
        (every page of it, copied as stored: header fields, data and thumbnail), or an
        iterable of them (see faxpage._images for what counts as black). coding 'g4' (T.6) or
        'g3' (T.4) codes the images, and recodes the pages of fax page files of the other
        coding (a damaged one with a RuntimeWarning); None, the default, codes images as 'g4'
        and keeps fax pages as stored, as the tool's add does without --g3 or --g4. Pages are made as the tool's add
        makes them: an image recording a scan resolution is resampled to the fax resolution,
        one wider than a fax page scaled down; scale=False keeps every image's pixels (the
        tool's --no-scale), dither=True dithers grey (--dither). Each page joins the file only
        when it is complete, so an error leaves the pages appended before it.
        """
        options = _PageOptions(coding, resolution, scale, dither)
        self._require_writable()
        return _append_images(self._native, images, options)

    def check(self):
        """What is wrong with the file, as a list of sentences (empty for a sound file), in
        the words ``faxpage check`` prints them: for every page in order, decoded, whether it is
        damaged ("page 2 is damaged: ...") and what else is wrong with it (data running past
        their recorded size, offsets that disagree with where its parts lie), then what is
        wrong with the chain of pages (cut short, a page header behind its end, fewer pages
        than the headers count, sizes that do not run forward or wrap past 4 GiB)."""
        if self._native.closed:
            raise ValueError("I/O operation on closed file")
        return _faxpage.check_file(self._native)

    def export(self, target, pages=None, format=None, strict=False, g4=False, pdfa=False,
               threads=None, ocr=False, lang="eng", auto_rotate=False):
        """Writes pages to target and returns how many were written, with exactly the bytes
        ``faxpage extract`` writes: one PDF or multi-page TIFF (.pdf, .tif) of all of them, the
        CCITT data carried over unchanged where they can be, or with a page number in target
        (%d, %3d, %03d) a file per page (.png, .pbm, .pgm, .ppm, .pam, or a PDF or TIFF each).

        pages is an index or an iterable of indices (negative ones count from the end; None for
        every page); format names the format when target's extension does not ("pdf", "tif",
        "png", "pbm", ...). The outputs are written beside their names and put in place only
        when all are complete. A damaged page is written as far as it decodes, with a
        RuntimeWarning; with strict it raises DamagedPageError instead and nothing is written.
        With g4, Group 3 pages go into a PDF or TIFF re-encoded as Group 4 (smaller), their
        pixels checked unchanged first, as ``faxpage extract --g4`` writes them.
        With pdfa a PDF is written as PDF/A-1b, for archives, as ``extract --pdfa`` writes it
        (titled with the file's name, dated now or by SOURCE_DATE_EPOCH); ValueError for
        another format.
        With ocr every page's text is recognised (as read_text(lang, auto_rotate) reads it)
        and laid invisibly over its image in the PDF, as ``extract --ocr`` writes it, the
        image data the same as without; a page found turned (auto_rotate) is shown upright
        through its /Rotate. A page whose text cannot be read warns (RuntimeWarning) and is
        written as its image alone. ValueError for ocr with another format than PDF, a
        language that cannot be loaded, or auto_rotate without ocr; lang counts only with ocr.
        threads is how many threads prepare pages (None: one for each core); the bytes are the
        same for any number.
        """
        if self._native.closed:
            raise ValueError("I/O operation on closed file")
        if pages is None:
            indices = list(range(len(self._native)))
        elif isinstance(pages, slice):
            indices = list(range(*pages.indices(len(self._native))))
        elif isinstance(pages, collections.abc.Iterable):
            indices = [self._index(i) for i in pages]
        else:
            indices = [self._index(pages)]
        encoded = os.fsencode(target)
        if b"\0" in encoded:
            raise ValueError("embedded null byte")
        damaged, stopped_at, stopped_by, unread = _faxpage.export_pages(
            self._native,
            indices,
            encoded,
            format or "",
            threads or os.cpu_count() or 1,
            strict,
            g4,
            pdfa,
            os.fsencode(self._name),
            ocr,
            lang,
            auto_rotate,
        )
        shown = _display_name(self._name)
        if stopped_at >= 0:
            # Nothing was written; the page's own decoding gives the rows it holds, and the
            # message is the one the tool prints.
            try:
                self[stopped_at]._rows(strict=True)
            except DamagedPageError as error:
                raise DamagedPageError(
                    f"{shown}: {stopped_by}",
                    page=error.page,
                    partial=error.partial,
                    rows_decoded=error.rows_decoded,
                    damaged_rows=error.damaged_rows,
                ) from None
        for number, words in damaged:
            warnings.warn(
                f"{shown}: page {number} is damaged: {words}", RuntimeWarning, stacklevel=2
            )
        for number, why in unread:
            warnings.warn(f"{shown}: page {number}: {why}", RuntimeWarning, stacklevel=2)
        return len(indices)

    def delete(self, index):
        """Deletes the page at index, or the pages at the indices in an iterable (negative
        indices count from the end), in one pass. At least one page must stay. Pages taken
        from the file before are no longer valid afterwards."""
        self._require_writable()
        if isinstance(index, slice):
            indices = list(range(*index.indices(len(self._native))))
        elif isinstance(index, collections.abc.Iterable):
            indices = [self._index(i) for i in index]
        else:
            indices = [self._index(index)]
        if indices:
            self._native.delete(indices)

    def __delitem__(self, index):
        self.delete(index)

    def __repr__(self):
        state = "closed" if self.closed else f"{len(self)} pages"
        return f"<faxpage.FaxFile {self._name!r} mode {self._mode!r}, {state}>"

    def __reduce__(self):
        raise TypeError("a faxpage.FaxFile cannot be pickled: pass its path to other processes "
                        "and open it there")


def open(path, mode="r"):
    """Opens a fax page file and indexes its pages.

    mode 'r' reads; 'r+' reads and allows append and delete; 'a' does as 'r+' and creates the
    file, empty, when it is missing. In 'r+' and 'a' the file holds the edit lock the faxpage
    tool takes until it is closed, so that neither changes it under the other: a file another
    faxpage program is changing raises BlockingIOError. A missing file raises FileNotFoundError
    (in 'r' and 'r+'), a file that is not a fax page file faxpage.FormatError. An edit a crash
    interrupted is finished first (or read from its complete copy when the file may not be
    written), with a RuntimeWarning saying so (see FaxFile.notes).
    """
    if mode not in _MODES:
        raise ValueError(f"mode must be 'r', 'r+' or 'a', not {mode!r}")
    file = FaxFile(_native_open(path, mode), path, mode)
    for note in file.notes:
        warnings.warn(f"{_display_name(path)}: {note}", RuntimeWarning, stacklevel=2)
    return file


def create(path, images, coding=None, resolution="fine", scale=True, dither=False):
    """Writes a new fax page file of one page per image and returns how many pages it holds.

    images as FaxFile.append takes them: images in memory, image files, or an iterable of them,
    made into pages as the tool's create makes them (scale and dither as for append), so that
    ``faxpage.create(path, ["scan.png"])`` writes the bytes ``faxpage create path scan.png``
    does; a fax page file's path gives its pages as stored, so that
    ``faxpage.create(path, ["a.fax", "b.png"])`` writes what ``faxpage create path a.fax b.png``
    does. coding as for append (None: images 'g4', fax pages as stored; 'g4' (T.6) or 'g3'
    (T.4) as --g4 and --g3 ask); resolution 'fine' (196 rows per inch) or 'standard' (98) for
    images that do not record a fax resolution.
    The file is written beside path under a hidden name and put in place once complete, so an
    error leaves whatever path held before; a file it replaces keeps its mode, owner and links,
    and is replaced under its edit lock (BlockingIOError while another faxpage program changes
    it).
    """
    options = _PageOptions(coding, resolution, scale, dither)
    images = _image_list(images)
    target = _c_name(_faxpage.edit_target(_c_name(path)))
    # An existing file is replaced under its edit lock, as the tool replaces it; the library's
    # Replacement keeps its mode and owner and flushes it to disk before the rename.
    lock = _native(lambda: _faxpage.EditLock(target), path) if os.path.exists(target) else None
    hidden = _native(lambda: _faxpage.Replacement(target), path)
    try:
        native = _native_open(hidden.path, "w", shown=path)
        try:
            count = _append_images(native, images, options)
            if count == 0:
                raise ValueError(
                    "no images to make pages of: a fax page file holds one page at least")
        finally:
            native.close()
        _native(lambda: hidden.commit(True), path)
    finally:
        hidden.discard()
        if lock is not None:
            lock.release()
    return count
