"""Images as the faxpage-io library takes them: the rows of a Pillow image or a numpy array,
either packed 1-bit rows (most significant bit first, 1 for black) or 8-bit grey rows, with the
resolution the image records.

What is black:

* a Pillow image of mode ``"1"``: its black pixels;
* a Pillow image of any other mode: converted to 8-bit grey (transparent parts on white), then
  made black and white by the library (darker than 128 is black, or dithered);
* a numpy ``bool`` array of shape (height, width): ``True`` is black, as ``Page.to_numpy``
  returns it;
* a numpy ``uint8`` array of shape (height, width): grey levels as in a Pillow ``"L"`` image,
  0 black to 255 white (so a 0/1 mask must be given as ``bool``).

The library then makes the page under the same rule as the tool's create: an image that records
a scan resolution (Pillow's ``info["dpi"]``) is resampled to the fax resolution, one without a
resolution or with a screen resolution keeps its pixels unless it is wider than a fax page, and
with ``scale=False`` every image keeps its pixels. A page records its width in steps of 16
pixels, so the page is widened with white to the next multiple of 16.
"""

import numpy as np

__all__ = ["rows", "is_image"]


def is_image(value):
    """True when value is one image (not a sequence of them, nor a file name)."""
    return isinstance(value, np.ndarray) or _is_pil_image(value)


def _is_pil_image(value):
    try:
        from PIL import Image
    except ImportError:  # Pillow is optional for numpy users
        return False
    return isinstance(value, Image.Image)


def _pil_dpi(image):
    """The resolution a Pillow image records, rounded to whole dots per inch; (0, 0) for none."""
    dpi = image.info.get("dpi")
    try:
        x, y = (int(round(float(value))) for value in dpi)
    except (TypeError, ValueError):
        return (0, 0)
    return (x, y) if x > 0 and y > 0 else (0, 0)


def _rows_from_pil(image):
    from PIL import Image

    dpi = _pil_dpi(image)
    if image.mode == "1":
        return _packed(~np.asarray(image, dtype=bool)), image.width, True, dpi
    if image.mode in ("RGBA", "LA", "PA") or (image.mode == "P" and "transparency" in image.info):
        rgba = image.convert("RGBA")
        white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
        image = Image.alpha_composite(white, rgba)
    grey = np.ascontiguousarray(np.asarray(image.convert("L"), dtype=np.uint8))
    return grey, grey.shape[1], False, dpi


def _rows_from_array(array):
    if array.ndim != 2:
        raise ValueError(
            f"an image array must have 2 dimensions (height, width), not shape {array.shape}; "
            "give several pages as a list of arrays"
        )
    if array.dtype == np.bool_:
        return _packed(array), array.shape[1], True, (0, 0)
    if array.dtype == np.uint8:
        return np.ascontiguousarray(array), array.shape[1], False, (0, 0)
    raise TypeError(
        f"an image array must be bool (True for black) or uint8 (grey, 0 black), not {array.dtype}"
    )


def _packed(black):
    """A bool array (True for black) as packed rows; an empty row keeps a byte for its shape."""
    rows = np.packbits(black, axis=1)
    if rows.shape[1] == 0:
        rows = np.zeros((rows.shape[0], 1), np.uint8)
    return np.ascontiguousarray(rows)


def rows(image):
    """The image as the library takes it: (pixels, width, bilevel, (x_dpi, y_dpi)), pixels a
    C-contiguous uint8 array of shape (height, stride), packed rows when bilevel, else grey.
    Raises TypeError for what is no image and ValueError for an array of the wrong shape."""
    if isinstance(image, np.ndarray):
        return _rows_from_array(image)
    if _is_pil_image(image):
        return _rows_from_pil(image)
    raise TypeError(
        f"a page image must be a Pillow image, a numpy array or an image file's path, not "
        f"{type(image).__name__}"
    )
