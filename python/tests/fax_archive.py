"""Tasks over a fax archive, as the README's dask example runs them: each takes a path (not an
open file), so that it runs unchanged on the worker processes of a dask cluster."""

import os

import faxpage


def count_pages(path):
    """(path, number of pages)."""
    with faxpage.open(path) as f:
        return path, len(f)


def write_pngs(path, folder):
    """Writes every page of path as folder/<name>-<number>.png and returns the PNGs' paths."""
    stem = os.path.splitext(os.path.basename(path))[0]
    written = []
    with faxpage.open(path) as f:
        for page in f:
            target = os.path.join(folder, f"{stem}-{page.number}.png")
            page.to_pil().save(target, dpi=page.dpi)
            written.append(target)
    return written


def black_fraction(path):
    """(path, page number, share of black pixels) for every page of path."""
    with faxpage.open(path) as f:
        return [(path, page.number, float(page.to_numpy().mean())) for page in f]
