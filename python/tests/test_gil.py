"""Long work lets go of the interpreter lock: another Python thread runs while a large page is
decoded or encoded. A thread that needs the lock cannot run at all inside a call that keeps
it, so a tick taken in the middle of the call proves the lock was released."""

import threading
import time

import numpy as np
import pytest

import faxpage
from faxpage import _faxpage, _images

HEIGHT = 20000  # rows of noise: about 0.1 s to decode or encode, longer under the sanitizers


@pytest.fixture(scope="module")
def noise():
    return np.random.default_rng(5).random((HEIGHT, 1728)) < 0.2


def _ticks_inside(call):
    """How many ticks another thread took in the middle third of call's run. Before and after
    the call the thread may win the lock for a switch interval; the middle third of a call of
    a tenth of a second lies beyond that."""
    stop = threading.Event()
    ticks = []

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)  # waits without the lock, then needs it again to tick

    thread = threading.Thread(target=tick)
    thread.start()
    time.sleep(0.02)
    start = time.perf_counter()
    call()
    end = time.perf_counter()
    stop.set()
    thread.join()
    third = (end - start) / 3
    assert third > 0.01, f"the call took {end - start:.3f} s: too short to tell"
    return sum(start + third < at < end - third for at in ticks)


def test_decoding_releases_the_lock(tmp_path, noise):
    fax = tmp_path / "noise.fax"
    faxpage.create(fax, [noise])
    with faxpage.open(fax) as f:
        assert _ticks_inside(lambda: f._native.decode(0)) > 0


def test_encoding_releases_the_lock(noise):
    pixels, width, bilevel, (x_dpi, y_dpi) = _images.rows(noise)
    assert (
        _ticks_inside(
            lambda: _faxpage.encode_image(
                pixels, width, bilevel, x_dpi, y_dpi, True, True, False, "g4"
            )
        )
        > 0
    )
