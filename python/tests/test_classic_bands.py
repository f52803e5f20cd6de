"""The classic bands (middle, band-upper, band-lower, percent-b) through every
entry point that takes a mode, bit for bit against their documented
arithmetic written out in Python floats (IEEE doubles)."""

from __future__ import annotations

import math
import pickle

import numpy as np
import pandas as pd
import pytest

import pavik
from conftest import random_walk, same_bits

CLASSIC = ("middle", "band-upper", "band-lower", "percent-b")
NO_VALUE = np.array([0x7F7FC99E], dtype=np.uint32).view(np.float32)[0]


def documented(series: np.ndarray, period: int, deviations: float) -> dict:
    """Running sums of the last `period` entries in double, then S / N,
    Q / N - mean * mean clamped at 0, |k| sqrt, the bands and percent-b, each
    output rounded once to float32; the marker where there is no value. For
    finite series whose entries are all of one size (no re-summing)."""
    k = abs(float(np.float32(deviations)))
    out = {name: np.full(len(series), NO_VALUE, dtype=np.float32) for name in CLASSIC}
    s = q = 0.0
    for i, entry in enumerate(series):
        e = float(entry)
        s = s + e
        q = e * e + q
        if i + 1 < period:
            continue
        mean = s / period
        var = max(q / period - mean * mean, 0.0)
        dev = k * math.sqrt(var)
        upper, lower = mean + dev, mean - dev
        out["middle"][i] = np.float32(mean)
        out["band-upper"][i] = np.float32(upper)
        out["band-lower"][i] = np.float32(lower)
        if upper - lower > 0.0:
            out["percent-b"][i] = np.float32((e - lower) / (upper - lower))
        y = float(series[i + 1 - period])
        s = s - y
        q = q - y * y
    return out


@pytest.mark.parametrize("period, deviations", [(2, 2.0), (20, 2.0), (65, 0.5), (7, -1.5)])
def test_every_entry_point_gives_the_documented_bits(period, deviations):
    rng = np.random.default_rng(period)
    series = random_walk(rng, 400, level=250.0)
    series[150:160] = series[150]  # equal entries: no width, no percent-b
    want = documented(series, period, deviations)
    stream = pavik.Stream(period, deviations, CLASSIC, raw=True)
    pushed = np.array([stream.push(float(x)) for x in series[:200]], dtype=np.float32)
    # A pickled stream goes on where it was.
    stream = pickle.loads(pickle.dumps(stream))
    pushed = np.vstack([pushed, stream.extend(series[200:])])
    frame = pavik.levels(pd.DataFrame({"close": series}), period=period, deviations=deviations, modes=CLASSIC, raw=True)
    for m, name in enumerate(CLASSIC):
        got = pavik.band_touch(series, period, deviations, name, raw=True)
        assert same_bits(got, want[name]), name
        assert same_bits(pushed[:, m], want[name]), f"Stream, {name}"
        assert same_bits(frame[name].to_numpy(), want[name]), f"levels, {name}"
    # By number too.
    assert same_bits(pavik.band_touch(series, period, deviations, 104, raw=True), want["percent-b"])


def test_no_value_is_nan_unless_raw_and_the_touch_modes_are_unchanged():
    series = np.array([1, 2, 3, 4, np.nan, 6, 7, 8, 9, 10], dtype=np.float32)
    got = pavik.band_touch(series, period=3, deviations=2.0, mode="middle")
    has_value = [False, False, True, True, False, False, False, True, True, True]
    assert list(~np.isnan(got)) == has_value
    assert got[3] == np.float32(3.0)
    raw = pavik.band_touch(series, period=3, deviations=2.0, mode="band-upper", raw=True)
    assert same_bits(raw[:2], [NO_VALUE, NO_VALUE])
    # The touch modes beside the classic bands keep their bits.
    frame = pavik.levels(pd.DataFrame({"close": series}), period=3, modes=("upper", "middle", "lower"))
    assert same_bits(frame["upper"].to_numpy(), pavik.band_touch(series, period=3, mode="upper"))
    assert same_bits(frame["lower"].to_numpy(), pavik.band_touch(series, period=3, mode="lower"))
    assert pavik.MODES["middle"] == 101 and pavik.MODES["percent-b"] == 104



@pytest.mark.parametrize(
    "modes, names",
    [
        (("middle", "band-upper"), ["middle", "band-upper"]),
        (["upper", "percent-b"], ["upper", "percent-b"]),
        ((104, "lower", "102", 11, "band-lower"), ["percent-b", "lower", "band-upper", "sum-squares", "band-lower"]),
        (["middle", 1, "upper-pct", 103], ["middle", "upper", "upper-pct", "band-lower"]),
    ],
)
def test_touch_and_classic_modes_in_one_call_keep_every_column(modes, names):
    rng = np.random.default_rng(7)
    series = random_walk(rng, 120, level=250.0)
    together = pavik.band_touch(pd.Series(series), 9, 1.5, modes, raw=True)
    frame = pavik.levels(pd.DataFrame({"close": series}), period=9, deviations=1.5, modes=modes, raw=True)
    streamed = pavik.Stream(9, 1.5, modes, raw=True).extend(series)
    assert list(together.columns) == names
    assert list(frame.columns) == ["close", *names]
    for m, name in enumerate(names):
        alone = pavik.band_touch(series, 9, 1.5, name, raw=True)
        assert same_bits(together[name].to_numpy(), alone), name
        assert same_bits(frame[name].to_numpy(), alone), f"levels, {name}"
        assert same_bits(streamed[:, m], alone), f"Stream, {name}"
