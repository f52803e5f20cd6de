"""band_touch: worked values, conversions, the marker, zero copy, threads."""

from __future__ import annotations

import threading
import tracemalloc

import numpy as np
import pandas as pd
import pytest

import pavik
from conftest import random_walk, same_bits

NAN = float("nan")
INF = float("inf")
WORKED = [10, 11, 12, 11, 13]  # period 3, deviations 1


def f32_bits(bits: int) -> np.float32:
    return np.array([bits], dtype=np.uint32).view(np.float32)[0]


@pytest.mark.parametrize(
    "mode, bits",
    [
        ("upper", 0x4135DB3D),
        ("lower", 0x411A24C3),
        ("upper-pct", 0x4054F5D2),
        ("lower-pct", 0xC146B1D2),
        (1, 0x4135DB3D),
        (4, 0xC146B1D2),
        ("solvable", 0x3F800000),
        ("discriminant", 0x41400000),  # 12
        ("a", 0x40000000),  # 2
        ("b", 0xC2280000),  # -42
        ("c", 0x435B0000),  # 219
        ("sum", 0x41A80000),  # 21
        ("sum-squares", 0x435D0000),  # 221
        ("3", 0x4054F5D2),  # a number as text, as on the command line
        (np.int8(2), 0x411A24C3),
    ],
)
def test_worked_example_by_bits(mode, bits):
    out = pavik.band_touch(WORKED, period=3, deviations=1.0, mode=mode, raw=True)
    assert out.dtype == np.float32 and out.shape == (5,)
    assert out.view(np.uint32)[0] == 0x7F7FC99E  # warm-up marker
    assert out.view(np.uint32)[1] == bits


def test_marker_becomes_nan_and_nothing_else_changes(rng):
    series = random_walk(rng, 400)
    series[100] = np.inf  # a stretch of no values, then NaN for good
    series[300] = 1e12  # an outlier: no touch values while it is in the window
    for mode in range(1, 12):
        for k in (0.5, 2.0, 5.0):  # 5: deviations**2 > period - 1, no roots
            raw = pavik.band_touch(series, 20, k, mode, raw=True)
            cooked = pavik.band_touch(series, 20, k, mode)
            marker = raw.view(np.uint32) == 0x7F7FC99E
            assert np.isnan(cooked[marker]).all()
            assert same_bits(cooked[~marker], raw[~marker])
    raw = pavik.band_touch(series, 20, 2.0, "upper", raw=True)
    assert (raw[:18] == pavik.NO_VALUE).all() and np.isfinite(raw[18])
    # Results that are NaN or infinite in the module stay so: with
    # deviations**2 == period - 1 the touch values are 0/0.
    assert np.isnan(pavik.band_touch(series[:100], 5, 2.0, "upper", raw=True)[3:]).all()
    assert np.isinf(pavik.band_touch(series, 20, 2.0, "sum", raw=True)[100:119]).all()


def test_period_longer_than_the_series_is_all_warm_up():
    assert np.isnan(pavik.band_touch([1.0, 2.0, 3.0], period=50)).all()
    assert (pavik.band_touch([1.0, 2.0, 3.0], period=50, raw=True) == pavik.NO_VALUE).all()
    assert pavik.band_touch([], period=20).shape == (0,)


@pytest.mark.parametrize(
    "convert",
    [
        lambda s: s.astype(np.float64),
        lambda s: list(map(float, s)),
        lambda s: pd.Series(s),
        lambda s: pd.Series(s, dtype="Float32"),
        lambda s: np.asfortranarray(s),
        lambda s: np.repeat(s, 2)[::2],  # not contiguous
        lambda s: s.astype(">f4"),  # big-endian
        lambda s: s.astype(object),
        lambda s: unaligned(s),  # floats at an odd address: copied
    ],
    ids=["float64", "list", "Series", "Float32", "fortran", "strided", "big-endian", "object", "unaligned"],
)
def test_other_inputs_are_converted_to_float32(rng, convert):
    series = random_walk(rng, 300)
    want = pavik.band_touch(series, 20, 2.0, "upper", raw=True)
    assert same_bits(pavik.band_touch(convert(series), 20, 2.0, "upper", raw=True), want)


def unaligned(series: np.ndarray) -> np.ndarray:
    """The same floats in a view of a byte buffer, one byte off alignment."""
    view = np.frombuffer(memoryview(bytearray(series.nbytes + 1))[1:], dtype=np.float32)
    view[:] = series
    assert not view.flags.aligned
    return view


def test_integers_and_missing_values():
    ints = np.arange(100, 160, dtype=np.int64)
    assert same_bits(pavik.band_touch(ints, 10), pavik.band_touch(ints.astype(np.float32), 10))
    # A float64 that a float32 cannot hold exactly is rounded to nearest first.
    assert same_bits(
        pavik.band_touch(np.full(5, 0.1), 3, mode="sum", raw=True),
        pavik.band_touch(np.full(5, np.float32(0.1)), 3, mode="sum", raw=True),
    )
    # Missing values of nullable types and None are NaN entries.
    nullable = pd.Series([1, 2, None, 4, 5, 6, 7], dtype="Int64")
    plain = np.array([1, 2, NAN, 4, 5, 6, 7], dtype=np.float32)
    assert same_bits(pavik.band_touch(nullable, 3, mode="sum"), pavik.band_touch(plain, 3, mode="sum"))
    objects = np.array([1, 2, None, 4, 5, 6, 7], dtype=object)
    assert same_bits(pavik.band_touch(objects, 3, mode="sum"), pavik.band_touch(plain, 3, mode="sum"))
    masked = np.ma.masked_array(np.arange(1, 8), mask=[0, 0, 1, 0, 0, 0, 0])
    assert same_bits(pavik.band_touch(masked, 3, mode="sum"), pavik.band_touch(plain, 3, mode="sum"))


def test_negative_deviations_give_what_positive_ones_give(rng):
    series = random_walk(rng, 200)
    for mode in range(1, 12):
        assert same_bits(pavik.band_touch(series, 20, -2.5, mode, raw=True), pavik.band_touch(series, 20, 2.5, mode, raw=True))


def test_touch_values_lie_on_a_long_double_two_pass_band(rng):
    """Independent check: appended to its window, each touch value lies on
    the band computed in long double, two-pass, to within float32 rounding."""
    for period, k, level in [(20, 2.0, 100.0), (5, 1.5, 0.001), (60, 2.5, 3e7)]:
        series = random_walk(rng, 300, level, 0.02)
        upper = pavik.band_touch(series, period, k, "upper")
        lower = pavik.band_touch(series, period, k, "lower")
        kl = np.longdouble(np.float32(k))
        for i in range(period - 2, len(series), 7):
            window = series[i - period + 2 : i + 1].astype(np.longdouble)
            for value, sign in ((upper[i], 1), (lower[i], -1)):
                full = np.append(window, np.longdouble(value))
                mean = full.sum() / period
                sd = np.sqrt(((full - mean) ** 2).sum() / period)
                band = mean + sign * kl * sd
                # |d band / d x| = (1 + k^2) / N at the touch, so the float32
                # rounding of the value moves the band by less than 1 ulp.
                ulp = np.longdouble(np.spacing(np.float32(value)))
                assert abs(np.longdouble(value) - band) <= 2 * ulp, (period, k, i, sign)


def test_float32_input_is_not_copied():
    series = np.linspace(100.0, 200.0, 5_000_000, dtype=np.float32)
    out = np.empty_like(series)
    assert pavik.band_touch(series, out=out) is out

    def peak_allocated(call) -> int:
        tracemalloc.start()
        try:
            tracemalloc.reset_peak()
            base, _ = tracemalloc.get_traced_memory()
            result = call()
            _, peak = tracemalloc.get_traced_memory()
        finally:
            tracemalloc.stop()
        del result
        return peak - base

    # Only the result is allocated...
    assert peak_allocated(lambda: pavik.band_touch(series)) < 1.2 * series.nbytes
    assert peak_allocated(lambda: pavik.band_touch(series, out=out)) < 0.1 * series.nbytes
    # ...whereas an input that needs converting shows its copy.
    strided = np.repeat(series, 2)[::2]
    assert peak_allocated(lambda: pavik.band_touch(strided)) > 1.8 * series.nbytes


def test_out_receives_the_result_in_every_form(rng):
    series = random_walk(rng, 100)
    out = np.full(100, 7.0, dtype=np.float32)
    pavik.band_touch(series, 20, 2.0, "lower", out=out)
    assert same_bits(out, pavik.band_touch(series, 20, 2.0, "lower"))


def test_threads_calling_at_once_get_the_single_thread_results(rng):
    jobs = [(random_walk(rng, 50_000 + 1000 * j), 5 + 7 * j, 0.5 + j / 4, 1 + j % 11) for j in range(16)]
    want = [pavik.band_touch(s, p, k, m, raw=True) for s, p, k, m in jobs]
    got = [None] * len(jobs)
    start = threading.Barrier(8)

    def work(t):
        start.wait()
        for _ in range(5):
            for j in range(t, len(jobs), 8):
                got[j] = pavik.band_touch(*jobs[j], raw=True)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(same_bits(g, w) for g, w in zip(got, want))


def test_the_computation_runs_without_the_gil():
    """Another thread runs Python code while a call is writing its output:
    it sees the output begun and not finished. A call that held the GIL
    would leave it only untouched or complete."""
    n = 20_000_000
    series = np.ones(n, dtype=np.float32)
    for _ in range(10):
        out = np.zeros(n, dtype=np.float32)
        caller = threading.Thread(target=pavik.band_touch, args=(series, 2, 1.0, "sum"), kwargs={"out": out})
        caller.start()
        seen_midway = False
        while caller.is_alive() and not seen_midway:
            seen_midway = out[0] != 0 and out[-1] == 0
        caller.join()
        assert out[-1] == 1.0
        if seen_midway:
            return
    pytest.fail("no other thread ran while band_touch computed")
