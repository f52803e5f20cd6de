"""Stream: at every entry, what band_touch gives at that position."""

from __future__ import annotations

import threading

import numpy as np
import pytest

import pavik
from conftest import random_walk, same_bits

ALL_MODES = tuple(pavik.MODES)


def spiky(rng, n: int = 260) -> np.ndarray:
    """Prices with an outlier, infinities, a NaN and a marker fed back in."""
    series = random_walk(rng, n, 50.0, 0.01)
    series[30] = 1e12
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
