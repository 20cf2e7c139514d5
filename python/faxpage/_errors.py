"""The exceptions of the faxpage package."""

__all__ = ["FormatError", "DamagedPageError"]


class FormatError(ValueError):
    """The file is not a fax page file, or what it records cannot be."""


class DamagedPageError(FormatError):
    """A page's data do not decode to its last row.

    ``partial`` is the page as far as it decoded: a ``bool`` array of the page's full shape
    (``True`` for black) whose lost rows are white. ``rows_decoded`` rows from the top are
    whole; ``damaged_rows`` rows in all were lost (a Group 3 page may pick up again after a
    damaged stretch, so rows below ``rows_decoded`` can still hold decoded data).
    """

    def __init__(self, message, *, page, partial, rows_decoded, damaged_rows):
        super().__init__(message)
        self.page = page
        self.partial = partial
        self.rows_decoded = rows_decoded
        self.damaged_rows = damaged_rows
