"""A Pillow plugin for fax page files: after ``import faxpage.pillow``, PIL.Image.open reads
them, each page a frame of mode "1" (``n_frames``, ``seek``), with ``info["dpi"]`` and
``info["compression"]`` ("group3" or "group4", as Pillow's TIFF plugin names them) set.

Files are read through the faxpage library, which reaches files by path: an image opened from
a file object that is no file on disk (io.BytesIO, a socket) is copied to a temporary file
first, which is removed again at once (the library keeps it open). A damaged page raises
OSError on load, as Pillow does for a truncated image, unless ImageFile.LOAD_TRUNCATED_IMAGES
is set; then it loads as far as it decodes, its lost rows white.
"""

import os
import shutil
import tempfile

from PIL import Image, ImageFile

from ._errors import DamagedPageError
from ._file import open as _open_fax

__all__ = ["FaxPageImageFile"]

FORMAT = "FAXPAGE"
_COMPRESSION_NAMES = {"g3": "group3", "g4": "group4"}


def _accept(prefix):
    """True for the signature of a page header: 0B 23, then 64 or C8."""
    return prefix[:2] == b"\x0b\x23" and prefix[2:3] in (b"\x64", b"\xc8")


def _open_any(fp, filename):
    """The fax file behind fp: by its path when it is a file on disk, else from a copy."""
    if isinstance(filename, (str, bytes, os.PathLike)) and filename and os.path.isfile(filename):
        return _open_fax(filename)
    fp.seek(0)
    with tempfile.NamedTemporaryFile(prefix="faxpage-", suffix=".fax") as copy:
        shutil.copyfileobj(fp, copy)
        copy.flush()
        return _open_fax(copy.name)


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
