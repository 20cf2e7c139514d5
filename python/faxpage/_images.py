"""Images as fax pages take them: packed rows, most significant bit first, 1 for black.

The rule for what is black:

* a Pillow image of mode ``"1"``: its black pixels;
* a Pillow image of any other mode: converted to 8-bit grey (transparent parts on white), then
  every pixel darker than 128 is black;
* a numpy ``bool`` array of shape (height, width): ``True`` is black, as ``Page.to_numpy``
  returns it;
* a numpy ``uint8`` array of shape (height, width): grey levels as in a Pillow ``"L"`` image,
  0 black to 255 white, darker than 128 black (so a 0/1 mask must be given as ``bool``).

Pixels are stored as they are, without scaling. A page records its width in steps of 16
pixels, so the library widens the image with white to the next multiple of 16.
"""

import numpy as np

__all__ = ["pack", "is_image"]

LARGEST_WIDTH = 65520  # the widest page whose width a header records (65535 rounded down to 16)
LARGEST_HEIGHT = 65535
GREY_THRESHOLD = 128


def is_image(value):
    """True when value is one image (not a sequence of them)."""
    return isinstance(value, np.ndarray) or _is_pil_image(value)


def _is_pil_image(value):
    try:
        from PIL import Image
    except ImportError:  # Pillow is optional for numpy users
        return False
    return isinstance(value, Image.Image)


def _black_from_pil(image):
    """The image's pixels as a bool array, True for black."""
    from PIL import Image

    if image.mode == "1":
        return ~np.asarray(image, dtype=bool)
    if image.mode in ("RGBA", "LA", "PA") or (image.mode == "P" and "transparency" in image.info):
        rgba = image.convert("RGBA")
        white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
        image = Image.alpha_composite(white, rgba)
    return np.asarray(image.convert("L")) < GREY_THRESHOLD


def _black_from_array(array):
    if array.ndim != 2:
        raise ValueError(
            f"an image array must have 2 dimensions (height, width), not shape {array.shape}; "
            "give several pages as a list of arrays"
        )
    if array.dtype == np.bool_:
        return array
    if array.dtype == np.uint8:
        return array < GREY_THRESHOLD
    raise TypeError(
        f"an image array must be bool (True for black) or uint8 (grey, 0 black), not {array.dtype}"
    )


def pack(image):
    """The image as packed rows: (rows, width), rows a C-contiguous uint8 array of shape
    (height, (width + 7) // 8), the last byte's spare bits white. Raises TypeError for what is
    no image and ValueError for a size no page can have."""
    if isinstance(image, np.ndarray):
        black = _black_from_array(image)
    elif _is_pil_image(image):
        black = _black_from_pil(image)
    else:
        raise TypeError(
            f"a page image must be a Pillow image or a numpy array, not {type(image).__name__}"
        )
    height, width = black.shape
    if width == 0 or height == 0:
        raise ValueError(f"an image of {width} x {height} pixels has nothing to store")
    if width > LARGEST_WIDTH or height > LARGEST_HEIGHT:
        raise ValueError(
            f"an image of {width} x {height} pixels is larger than a fax page can be "
            f"({LARGEST_WIDTH} x {LARGEST_HEIGHT})"
        )
    return np.ascontiguousarray(np.packbits(black, axis=1)), width
