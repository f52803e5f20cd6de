"""Every number reaches the module as the float32 nearest to its exact value:
one rounding, ties to even, whatever the type it comes in and the path it
takes (a list, an object array, pandas' nullable types, Stream.push, the
deviations). Checked against the nearest float32 found with exact
fractions, never through a double."""

from __future__ import annotations

import math
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import pavik


def exact(v) -> Fraction:
    if isinstance(v, (np.floating, np.integer)):
        v = int(v) if isinstance(v, np.integer) else Fraction(*v.as_integer_ratio())
    return Fraction(v)


def nearest_float32(x: Fraction) -> np.float32:
    """The float32 nearest to x, ties to the even significand; beyond the
    range, the infinity (which takes part in ties as 2**128 would)."""
    with np.errstate(over="ignore"):
        guess = np.float32(float(x) if abs(x) < 2**1023 else math.inf if x > 0 else -math.inf)
        # A conversion through a double is off by at most one float32.
        up, down = np.float32(np.inf), np.float32(-np.inf)
        near = {guess, np.nextafter(guess, up), np.nextafter(guess, down)}
    negative = x < 0

    def value(c: np.float32) -> Fraction:
        return Fraction(int(math.copysign(2**128, c))) if np.isinf(c) else Fraction(float(c))

    candidates = [c for c in near if bool(np.signbit(c)) == negative or c == 0]
    best = min(candidates, key=lambda c: (abs(value(c) - x), int(np.array(c).view(np.uint32)) & 1))
    return np.float32(best)


def bits(v) -> int:
    return int(np.array(v, dtype=np.float32).view(np.uint32))


# (what, value): each lies where a first rounding to double changes the
# float32 it ends as, or at an edge of float32's range.
TRICKY = [
    ("int above a tie after a double", 2**60 + 2**36 + 1),
    ("int on a tie, even below", 2**60 + 2**36),
    ("int on a tie, even above", 2**60 + 3 * 2**36),
    ("int on a tie at 2**24", 2**24 + 1),
    ("int not exact in a double", 2**53 + 1),
    ("negative int above a tie", -(2**100 + 2**76 + 1)),
    ("int beyond int64", 2**64 + 2**40 + 1),
    ("int beyond uint64", 2**70 + 2**46 + 3),
    ("largest float32 plus less than half", 2**128 - 2**103 - 1),
    ("halfway to 2**128: infinity", 2**128 - 2**103),
    ("int beyond double's range", 10**400),
    ("negative int beyond double's range", -(10**400)),
    ("int beyond repr's digit limit", 10**5000),
    ("fraction", Fraction(1, 3)),
    ("fraction above a tie after a double", Fraction(2**40 + 2**16 + 1, 2**16)),
    ("subnormal tie broken by a tiny excess", Fraction(1, 2**150) + Fraction(1, 2**210)),
    ("subnormal tie", Fraction(3, 2**150)),
    ("decimal above a tie after a double", Decimal("1.000000059604644775390625000001")),
    ("decimal beyond double's range", Decimal("1e400")),
    ("float on a tie", 1 + 2**-24),
    ("float beyond float32's range", 3.4028235677973366e38),
    ("float just below float32's overflow", 3.4028235677973362e38),
    ("numpy int64 above a tie", np.int64(2**60 + 2**36 + 1)),
    ("numpy uint64 near its top", np.uint64(2**64 - 1)),
    ("numpy long double above a tie", np.longdouble(2**60 + 2**36) + np.longdouble(1)),
]
IDS = [t[0] for t in TRICKY]
VALUES = [t[1] for t in TRICKY]


def fed(series, **kw) -> np.float32:
    """Entry 0 as the module took it: mode "sum" of period 2 is that entry."""
    with np.errstate(over="ignore"):
        return pavik.band_touch(series, period=2, deviations=1.0, mode="sum", raw=True, **kw)[0]


@pytest.mark.parametrize("value", VALUES, ids=IDS)
def test_every_path_rounds_once(value):
    want = bits(nearest_float32(exact(value)))
    objects = np.empty(2, dtype=object)
    objects[:] = [value, None]
    paths = {
        "alone in a list": [value],
        "list with None": [value, None],
        "list with a float": [value, 0.5],
        "object array": objects,
        "object Series with NA": pd.Series([value, pd.NA], dtype=object),
    }
    got = {path: bits(fed(series)) for path, series in paths.items()}
    got["Stream.push"] = bits(pavik.Stream(2, 1.0, "sum", raw=True).push(value)[0])
    assert got == {path: want for path in got}, hex(want)


@pytest.mark.parametrize("value", VALUES, ids=IDS)
def test_deviations_round_once(value):
    want = nearest_float32(exact(value))
    if not np.isfinite(want):
        with pytest.raises(ValueError, match="deviations must be a finite 32-bit float"):
            pavik.Stream(deviations=value)
        return
    assert bits(pavik.Stream(deviations=value).deviations) == bits(want)


@pytest.mark.parametrize(
    "dtype, values",
    [
        ("int64", [2**60 + 2**36 + 1, -(2**62 + 2**38 + 1), 2**24 + 1]),
        ("uint64", [2**64 - 1, 2**63 + 2**39 + 1, 2**60 + 2**36]),
        ("longdouble", [2**60 + 2**36, 2**40]),
    ],
)
@pytest.mark.parametrize("container", ["numpy", "pandas nullable"])
def test_typed_arrays_round_once(dtype, values, container):
    arr = np.array(values, dtype=dtype)
    if dtype == "longdouble":
        if np.finfo(np.longdouble).nmant < 63:
            pytest.skip("long double is a double here")
        arr = arr + np.longdouble(1)  # 2**60 + 2**36 + 1: exact in a long double
        if container != "numpy":
            pytest.skip("pandas has no nullable long double")
    want = [bits(nearest_float32(exact(v))) for v in arr]
    if container == "numpy":
        series = arr
    else:
        nullable = {"int64": "Int64", "uint64": "UInt64"}[dtype]
        series = pd.array(list(arr) + [None], dtype=nullable)
    with np.errstate(over="ignore"):
        got = pavik.band_touch(series, period=2, deviations=1.0, mode="sum", raw=True)
    assert [bits(g) for g in got[: len(want)]] == want
    if container != "numpy":
        assert np.isnan(got[-1])  # pd.NA: missing
