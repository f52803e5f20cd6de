"""Stream: at every entry, what band_touch gives at that position."""

from __future__ import annotations

import copy
import pickle
import threading
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import pavik
from conftest import random_walk, same_bits

ALL_MODES = tuple(pavik.MODES)


def spiky(rng, n: int = 260) -> np.ndarray:
    """Prices with outliers, infinities, a NaN and a marker fed back in."""
    series = random_walk(rng, n, 50.0, 0.01)
    series[30] = 1e12
    # Each of these leaves no more than 2^20 times the sum of squares it
    # leaves behind; 1e7's residue is summed away when 1e5 leaves too.
    series[40], series[44] = 1e7, 1e5
    series[90], series[91] = np.inf, -np.inf
    series[150] = np.nan
    series[200] = pavik.NO_VALUE
    return series


@pytest.mark.parametrize("period, deviations", [(2, 1.0), (3, 1.0), (20, 2.0), (57, 0.5), (300, 2.0)])
def test_each_push_equals_band_touch_on_the_prefix(rng, period, deviations):
    series = spiky(rng)
    stream = pavik.Stream(period, deviations, ALL_MODES, raw=True)
    for i, x in enumerate(series):
        got = stream.push(float(x))
        assert len(got) == len(ALL_MODES)
        prefix = series[: i + 1]
        want = [pavik.band_touch(prefix, period, deviations, m, raw=True)[-1] for m in ALL_MODES]
        assert same_bits(np.array(got, dtype=np.float32), np.array(want)), (i, got, want)
    assert len(stream) == len(series)


def test_extend_push_reset_and_nan_for_the_marker(rng):
    series = spiky(rng)
    stream = pavik.Stream(20, 2.0, ("upper", "lower", "solvable"))
    assert stream.modes == ("upper", "lower", "solvable") and stream.period == 20
    head = stream.extend(series[:100])  # history first...
    tail = np.array([stream.push(x) for x in series[100:]], dtype=np.float32)  # ...then live
    whole = np.vstack([head, tail])
    assert whole.shape == (len(series), 3) and head.dtype == np.float32
    for j, mode in enumerate(stream.modes):
        assert same_bits(whole[:, j], pavik.band_touch(series, 20, 2.0, mode))
    assert np.isnan(whole[:18]).all()  # the warm-up, in every mode
    assert set(np.unique(whole[18:, 2])) <= {0.0, 1.0}
    stream.reset()
    assert len(stream) == 0
    assert same_bits(stream.extend(series)[:, 0], pavik.band_touch(series, 20, 2.0, "upper"))


def test_push_rounds_to_float32_as_band_touch_does():
    values = [0.1, 1 / 3, 2.0**0.5, 1e39, 7]  # 1e39 overflows float32: an infinity
    stream = pavik.Stream(3, 1.0, "sum", raw=True)
    got = np.array([stream.push(v)[0] for v in values], dtype=np.float32)
    with np.errstate(over="ignore"):
        want = pavik.band_touch(np.array(values), 3, 1.0, "sum", raw=True)
    assert same_bits(got, want)
    assert stream.deviations == 1.0 and pavik.Stream(deviations=0.1).deviations == float(np.float32(0.1))


def test_threads_sharing_a_stream_take_turns(rng):
    series = random_walk(rng, 100_000)
    stream = pavik.Stream(20, 2.0, ALL_MODES)

    def work():
        for _ in range(3):
            stream.extend(series)
            for x in series[:500]:
                stream.push(x)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(stream) == 4 * 3 * (len(series) + 500)


def pickled(stream):
    return pickle.loads(pickle.dumps(stream))


@pytest.mark.parametrize("duplicate", [copy.copy, copy.deepcopy, pickled], ids=["copy", "deepcopy", "pickle"])
@pytest.mark.parametrize("taken", [0, 5, 60, 92, 160], ids=lambda k: f"after {k}")
def test_a_duplicate_goes_on_alone_bit_for_bit(rng, duplicate, taken):
    # After 60 entries 1e7 has left and 1e5 has not, so the window's peak
    # must carry over; after 92 it holds the infinities of 90 and 91; after
    # 160 the outliers have been re-summed away and 150 is a NaN.
    series = spiky(rng)
    original = pavik.Stream(20, 2.0, ALL_MODES, raw=True)
    original.extend(series[:taken])
    twin = duplicate(original)
    assert len(twin) == taken and twin.modes == ALL_MODES and twin.raw
    twin_rest = twin.extend(series[taken:])  # the twin first: it must not move the original
    original_rest = original.extend(series[taken:])
    for j, mode in enumerate(ALL_MODES):
        whole = pavik.band_touch(series, 20, 2.0, mode, raw=True)[taken:]
        assert same_bits(original_rest[:, j], whole), mode
        assert same_bits(twin_rest[:, j], whole), mode


def test_an_unpickled_stream_refuses_a_state_its_period_cannot_be_in():
    stream = pavik.Stream(5, 2.0)
    stream.extend([1.0, 2.0, 3.0, 4.0, 5.0, 6.0])
    rebuild, (settings, state) = stream.__reduce__()
    assert len(rebuild(settings, state)) == 6
    s, q, nans, up, down, taken, ring, band, peaks = state
    for bad in [
        (s, q, nans, up, down, taken, ring[:-4], band, peaks),  # a ring shorter than the period's
        (s, q, nans, up, down, 2, ring, band, peaks),  # more entries in the ring than taken
        (s, q, 5, up, down, taken, ring, band, peaks),  # more NaNs than the ring holds
        (s, q, nans, up, down, taken, ring, band[:2] + (6,) + band[3:], peaks),  # more than the band's window
        (s, q, nans, up, down, -1, b"", band, peaks),
        (s, q, nans, up, down, taken, ring[:-1], band, peaks),  # not float32s
    ]:
        with pytest.raises(ValueError, match="ring"):
            rebuild(settings, bad)
    with pytest.raises(ValueError, match="period must be at least 2"):
        rebuild((1,) + settings[1:], state)


def test_a_stream_pickled_without_peaks_sums_its_windows_afresh(rng):
    # A pickle from before the peaks were kept: the next slide of each window
    # sums it afresh, so the values are band_touch's up to that rounding.
    series = spiky(rng)
    modes = ("upper", "sum-squares", "band-upper")
    stream = pavik.Stream(20, 2.0, modes, raw=True)
    stream.extend(series[:60])
    rebuild, (settings, state) = stream.__reduce__()
    got = rebuild(settings, state[:8]).extend(series[60:85])
    for j, mode in enumerate(modes):
        want = pavik.band_touch(series[:85], 20, 2.0, mode, raw=True)[60:]
        np.testing.assert_allclose(got[:, j], want, rtol=1e-6)


# Entries band_touch takes, each with what it makes of it.
TAKEN = [1, 2.5, np.float32(3.25), np.int8(4), np.uint64(5), Fraction(11, 2), Decimal("6.5"), 2**60 + 2**36 + 1, None, pd.NA, np.nan, -np.inf]
# Entries it refuses: not real numbers, although numpy or float() read some.
REFUSED = [True, np.bool_(False), np.array([1.0]), np.array(1.0), "1.5", b"1", 1j, [1.0], object()]


def test_push_takes_the_entries_band_touch_takes():
    stream = pavik.Stream(2, 1.0, "sum", raw=True)
    got = np.array([stream.push(v)[0] for v in TAKEN], dtype=np.float32)
    objects = np.empty(len(TAKEN), dtype=object)
    objects[:] = TAKEN
    assert same_bits(got, pavik.band_touch(objects, 2, 1.0, "sum", raw=True))
    assert same_bits(pavik.Stream(2, 1.0, "sum", raw=True).extend(TAKEN)[:, 0], got)


@pytest.mark.parametrize("value", REFUSED, ids=repr)
def test_push_and_extend_refuse_what_band_touch_refuses(value):
    objects = np.empty(2, dtype=object)
    objects[:] = [1.0, value]
    with pytest.raises(TypeError, match=r"series: .* is not a number \(position 1\)"):
        pavik.band_touch(objects)
    stream = pavik.Stream()
    with pytest.raises(TypeError, match=r"push takes a number, got a non-numeric value "):
        stream.push(value)
    with pytest.raises((TypeError, ValueError)) as by_band_touch:  # a list of it
        pavik.band_touch([1.0, value])
    with pytest.raises(type(by_band_touch.value)) as by_extend:
        stream.extend([1.0, value])
    assert str(by_extend.value) == str(by_band_touch.value).replace("series", "entries")
    assert len(stream) == 0  # nothing taken by a refused call
