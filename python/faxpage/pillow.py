"""A Pillow plugin for fax page files: after ``import faxpage.pillow``, PIL.Image.open reads
them, each page a frame of mode "1" (``n_frames``, ``seek``), with ``info["dpi"]`` and
``info["compression"]`` ("group3" or "group4", as Pillow's TIFF plugin names them) set.

Files are read through the faxpage library: by path, or from the descriptor of a file object
that has one (the library reads a stream that cannot seek into a temporary copy of its own). A
file object with no descriptor (io.BytesIO) is handed to the library through a pipe, written
from a thread while the library reads it. A damaged page raises
OSError on load, as Pillow does for a truncated image, unless ImageFile.LOAD_TRUNCATED_IMAGES
is set; then it loads as far as it decodes, its lost rows white.
"""

import os
import shutil
import threading

from PIL import Image, ImageFile

from ._errors import DamagedPageError
from . import _faxpage
from ._file import FaxFile, _native
from ._file import open as _open_fax

__all__ = ["FaxPageImageFile"]

FORMAT = "FAXPAGE"
_COMPRESSION_NAMES = {"g3": "group3", "g4": "group4"}


def _accept(prefix):
    """True for the signature of a page header: 0B 23, then 64 or C8."""
    return prefix[:2] == b"\x0b\x23" and prefix[2:3] in (b"\x64", b"\xc8")


def _descriptor(fp):
    """fp's descriptor when it reads the file from its start, else None."""
    try:
        return fp.fileno() if fp.seekable() else None
    except (AttributeError, OSError, ValueError):
        return None


def _from_descriptor(descriptor, name):
    native = _native(lambda: _faxpage.File(descriptor, os.fsencode(name)), name)
    return FaxFile(native, name, "r")


def _through_pipe(fp, name):
    """The fax file of fp's bytes, written into a pipe the library reads to its end."""
    fp.seek(0)
    reading, writing = os.pipe()
    failure = []

    def feed():
        try:
            with os.fdopen(writing, "wb") as pipe:
                shutil.copyfileobj(fp, pipe)
        except BrokenPipeError:
            pass  # the library stopped reading: its error says why
        except BaseException as error:  # noqa: BLE001 - handed to the opening thread
            failure.append(error)

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    try:
        return _from_descriptor(reading, name)
    finally:
        os.close(reading)
        feeder.join()
        if failure:
            raise failure[0]


def _open_any(fp, filename):
    """The fax file behind fp: by its path when it is a file on disk, else from its
    descriptor, else through a pipe."""
    if isinstance(filename, (str, bytes, os.PathLike)) and filename and os.path.isfile(filename):
        return _open_fax(filename)
    name = os.fsdecode(filename) if filename else "<stream>"
    descriptor = _descriptor(fp)
    if descriptor is not None:
        return _from_descriptor(descriptor, name)
    return _through_pipe(fp, name)


class FaxPageImageFile(ImageFile.ImageFile):
    """A fax page file as a Pillow image, one frame per page."""

    format = FORMAT
    format_description = "Fax page file (CCITT Group 3/4)"
    _close_exclusive_fp_after_loading = False  # seek() reaches the other pages later

    def _open(self):
        self._fax = _open_fax_for(self)
        self._fp = self.fp
        self._frame = 0
        self._set_page(0)

    def _set_page(self, index):
        page = self._fax[index]
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = "1"  # newer Pillow keeps the mode behind a read-only property
        else:
            self.mode = "1"
        self._size = page.size
        self.info["dpi"] = page.dpi
        self.info["compression"] = _COMPRESSION_NAMES[page.compression]
        self.tile = [("faxpage", (0, 0) + page.size, 0, (self._fax, index))]

    @property
    def n_frames(self):
        return len(self._fax)

    @property
    def is_animated(self):
        return len(self._fax) > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._frame = frame
        self.fp = self._fp  # loading lets go of fp; the tile machinery wants it back
        self.im = None
        self._set_page(frame)

    def tell(self):
        return self._frame

    def _close_fax(self):
        fax = vars(self).pop("_fax", None)
        if fax is not None:
            fax.close()

    def close(self):
        self._close_fax()
        super().close()

    def __exit__(self, *exc_info):
        # Pillow's own __exit__ closes the file objects only, not this image.
        self._close_fax()
        return super().__exit__(*exc_info)


def _open_fax_for(image):
    try:
        return _open_any(image.fp, image.filename)
    except ValueError as error:  # FormatError: Pillow tries the next plugin on SyntaxError
        raise SyntaxError(str(error)) from error


class _FaxPageDecoder(ImageFile.PyDecoder):
    """Decodes one page through the faxpage library into the image, in a single step."""

    _pulls_fd = True

    def decode(self, buffer):
        fax, index = self.args
        page = fax[index]
        try:
            rows, _ = page._rows(strict=not ImageFile.LOAD_TRUNCATED_IMAGES)
        except DamagedPageError as error:
            raise OSError(f"{error} (set ImageFile.LOAD_TRUNCATED_IMAGES to load it)") from error
        if rows.size:
            self.set_as_raw(rows.tobytes(), ("1;I", rows.shape[1]))
        return -1, 0


Image.register_open(FORMAT, FaxPageImageFile, _accept)
Image.register_decoder("faxpage", _FaxPageDecoder)
Image.register_extensions(FORMAT, [".fax"])
